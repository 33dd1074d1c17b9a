// Image requests and platform services of the backend that this toolkit layer does not offer
// yet: each answers at once, so that no request waits for an answer that never comes.
#include <string>

#include "qor_toolkit_gtk/event_emission.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk {
namespace {

// Image answers go to the application root.
constexpr std::uint64_t kRootNode = ~std::uint64_t{0};

}  // namespace

void GtkBackend::render_canvas_image(std::uint64_t request, qor::AnyRef) {
  emit_event(kRootNode, qor_core::TreeEvent::CanvasRendered{
                            request, std::string("gtk: canvas rendering is not available")});
}
void GtkBackend::export_pdf(std::uint64_t request, qor::AnyRef) {
  emit_event(kRootNode, qor_core::TreeEvent::PdfExported{
                            std::string("gtk: PDF export is not available"), request});
}
qor::Expected<qor_core::CaptureValue> GtkBackend::request_capture(GObject*, std::uint32_t) {
  return qor::Expected<qor_core::CaptureValue>::failure("no window to capture");
}
qor::Expected<qor::Unit> GtkBackend::start_tray(qor::AnyRef) { return qor::Unit{}; }
void GtkBackend::set_progress(std::uint8_t, double) {}
qor::Expected<qor::Unit> GtkBackend::hold_application(bool) { return qor::Unit{}; }
std::vector<qor::AnyBox> GtkBackend::monitor_count() { return {}; }
qor::AnyBox GtkBackend::take_node_entry(std::uint64_t, std::uint64_t) { return {}; }

}  // namespace qor_toolkit_gtk
