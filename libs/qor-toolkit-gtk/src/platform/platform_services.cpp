// Platform services of the backend: opening URIs, the display's monitors, the tray and the
// launcher's progress.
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

qor::Expected<qor::Unit> GtkBackend::start_tray(const std::vector<qor_core::StatusItem>& items) {
  start_tray_item(items);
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
std::vector<qor_core::MonitorRecord> GtkBackend::monitor_count() {
  std::vector<qor_core::MonitorRecord> records;
  for (MonitorInfo& info : list_monitors()) {
    qor_core::MonitorRecord record;
    record.name = std::move(info.id);
    record.description = std::move(info.name);
    record.bounds = {info.x, info.y, info.width, info.height};
    record.work_area = {info.work_x, info.work_y, info.work_width, info.work_height};
    record.scale = info.scale;
    record.primary = info.primary;
    records.push_back(std::move(record));
  }
  return records;
}
qor::Expected<qor::Unit> GtkBackend::open_uri(std::string_view uri) {
  return open_with_desktop(uri);
}

}  // namespace qor_toolkit_gtk
