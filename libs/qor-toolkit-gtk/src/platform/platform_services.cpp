// Platform services of the backend: opening URIs and the display's monitors. Canvas images, PDF
// export, captures and the tray come with their own work; until then each answers at once with a
// failure, so that no request waits for an answer that never comes.
#include <string>

#include "conversions/native_values.hpp"
#include "platform/uri_opening.hpp"
#include "qor_core/monitor_record.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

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
qor::Expected<qor::Unit> GtkBackend::start_tray(qor::AnyRef) {
  return qor::Expected<qor::Unit>::failure("gtk: the tray is not available");
}
void GtkBackend::set_progress(std::uint8_t, double) {}
// The application of the process; a hold asked for before there is one fails.
qor::Expected<qor::Unit> GtkBackend::hold_application(bool hold) {
  GApplication* application = g_application_get_default();
  if (hold && application == nullptr) {
    return qor::Expected<qor::Unit>::failure("gtk: no application to hold");
  }
  set_application_hold(hold, application);
  return qor::Unit{};
}
std::vector<qor::AnyBox> GtkBackend::monitor_count() {
  std::vector<qor::AnyBox> records;
  for (MonitorInfo& info : list_monitors()) {
    qor_core::MonitorRecord record;
    record.name = std::move(info.id);
    record.description = std::move(info.name);
    record.bounds = {info.x, info.y, info.width, info.height};
    record.work_area = {info.work_x, info.work_y, info.work_width, info.work_height};
    record.scale = info.scale;
    record.primary = info.primary;
    records.push_back(qor::AnyBox::make<qor_core::MonitorRecord>(std::move(record)));
  }
  return records;
}
qor::Expected<qor::Unit> GtkBackend::open_uri(std::string_view uri) {
  return open_with_desktop(uri);
}
qor::AnyBox GtkBackend::take_node_entry(std::uint64_t, std::uint64_t) { return {}; }

}  // namespace qor_toolkit_gtk
