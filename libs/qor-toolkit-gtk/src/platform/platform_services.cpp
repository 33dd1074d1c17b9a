// Platform services of the backend: opening URIs, the display's monitors, the tray and the
// launcher's progress. Canvas images, PDF export and captures come with their own work; until
// then each answers at once with a failure, so that no request waits for an answer that never
// comes.
#include <string>

#include "conversions/native_values.hpp"
#include "platform/uri_opening.hpp"
#include "qor_core/monitor_record.hpp"
#include "qor_core/status_item.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"
#include "shell/launcher_updates.hpp"
#include "shell/status_items.hpp"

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
// The tray description is the application's list of status items.
qor::Expected<qor::Unit> GtkBackend::start_tray(qor::AnyRef tray) {
  const auto* items = tray.get_if<std::vector<qor_core::StatusItem>>();
  if (items == nullptr) {
    return qor::Expected<qor::Unit>::failure("gtk: the tray takes a list of status items");
  }
  start_tray_item(*items);
  return qor::Unit{};
}
// States 0 and 1 hide the bar, 2 and 3 show it, 4 and above show it as urgent; the badge stays.
void GtkBackend::set_progress(std::uint8_t state, double value) {
  constexpr std::uint8_t kFirstShown = 2;
  constexpr std::uint8_t kFirstUrgent = 4;
  qor_platform_linux::LauncherProps props = launcher_state();
  props.progress.reset();
  props.urgent.reset();
  if (state >= kFirstShown) props.progress = value;
  if (state >= kFirstUrgent) props.urgent = true;
  update_launcher_entry(props);
}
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
