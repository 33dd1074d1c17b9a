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

// Lines are kept per thread in call order and pile up until clear_core_service_calls().
void record(std::string line) { service_calls.get().lines.push_back(std::move(line)); }

}  // namespace

void menu_activate(CommandId command) { record(fmt::format("menu_activate {}", command)); }

// Records the item number alone; the action is ignored.
void toolbar_activate(std::uint64_t item, const ToolbarAction&) {
  record(fmt::format("toolbar_activate {}", item));
}

// Hands the event back unchanged and adds no line to the record.
std::optional<TreeEvent> list_event_to_keys(std::uint64_t, TreeEvent event) { return event; }

// Returns a copy, so clearing the record later leaves it intact.
std::vector<std::string> core_service_calls() { return service_calls.get().lines; }
void clear_core_service_calls() { service_calls.get().lines.clear(); }

}  // namespace qor_core
