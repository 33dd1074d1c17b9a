// Per-thread launcher values and their cached connection.

#include "shell/launcher_updates.hpp"

#include <optional>
#include <string>

#include "qor/borrow_cell.hpp"
#include "qor/env.hpp"
#include "qor/log.hpp"
#include "qor/thread_slot.hpp"
#include "qor_platform_linux/dbus_session.hpp"
#include "qor_toolkit_gtk/app_run.hpp"

namespace qor_toolkit_gtk {
namespace {

namespace dbus = qor_platform_linux;

constexpr std::string_view kLauncherTarget = "qor_toolkit_gtk::shell::unity";

// The values and the connection are independent: the values can be read back even if no connection
// was ever made.
struct LauncherThreadState {
  dbus::LauncherProps props;
  qor::BorrowCell<std::optional<dbus::DbusConnection>> connection;
};
thread_local constinit qor::ThreadSlot<LauncherThreadState> t_launcher{"launcher state"};

}  // namespace

dbus::LauncherProps launcher_state() { return t_launcher.get().props; }

void update_launcher_entry(const dbus::LauncherProps& props) {
  // Stored before sending, so launcher_state gives the new values even when the send fails.
  t_launcher.get().props = props;
  std::string app_id = qor::env_text("QOR_APP_ID").value_or("");
  if (app_id.empty()) app_id = qor::built_in_app_id();
  send_unity_update(app_id, props);
}

void send_unity_update(std::string_view app_id, const dbus::LauncherProps& props) {
  auto cache = t_launcher.get().connection.borrow_mut();
  // An open connection is reused from one update to the next, which avoids connecting for each
  // change.
  if (!cache->has_value() || (*cache)->is_closed()) {
    auto connected = dbus::connect_session_bus();
    if (!connected.ok()) {
      // Also lets go of a connection that was found closed, leaving the cache empty.
      cache->reset();
      return;
    }
    cache->emplace(std::move(connected).value());
  }
  auto sent = dbus::emit_launcher_entry_update(**cache, app_id, props);
  // A failed send leaves the connection cached; the next call replaces it only if it has closed by
  // then.
  if (!sent.ok()) {
    qor::log(qor::Level::Debug, kLauncherTarget, "gtk: launcher entry {} not sent: {}", app_id,
             sent.error().to_text());
    return;
  }
  qor::log(qor::Level::Debug, kLauncherTarget, "gtk: launcher entry {} {}", app_id,
           dbus::launcher_props_text(props));
}

}  // namespace qor_toolkit_gtk
