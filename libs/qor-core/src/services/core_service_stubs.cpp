// Stand-ins for the core services the flush hands work to: each records its call.
#include <fmt/format.h>

#include <utility>

#include "qor/thread_slot.hpp"
#include "qor_core/core_services.hpp"

namespace qor_core {
namespace {

struct ServiceCalls {
  std::vector<std::string> lines;
};
thread_local constinit qor::ThreadSlot<ServiceCalls> service_calls{"core service calls"};

void record(std::string line) { service_calls.get().lines.push_back(std::move(line)); }

}  // namespace

std::optional<TreeEvent> list_event_to_keys(std::uint64_t, TreeEvent event) { return event; }

void apply_image_releases() { record("apply_image_releases"); }

void on_image_decoded(const TreeEvent::ImageDecoded& result) {
  record(fmt::format("on_image_decoded {}", result.request));
}
void on_image_encoded(const TreeEvent::ImageEncoded& result) {
  record(fmt::format("on_image_encoded {}", result.request));
}
void on_canvas_rendered(const TreeEvent::CanvasRendered& result) {
  record(fmt::format("on_canvas_rendered {}", result.request));
}
void on_pdf_exported(const TreeEvent::PdfExported& result) {
  record(fmt::format("on_pdf_exported {}", result.request));
}

std::vector<std::string> core_service_calls() { return service_calls.get().lines; }
void clear_core_service_calls() { service_calls.get().lines.clear(); }

}  // namespace qor_core
