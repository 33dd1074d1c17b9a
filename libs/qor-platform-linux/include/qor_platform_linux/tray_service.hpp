#pragma once

// One tray item on the session bus: the item and menu objects, the well-known name, the
// registration with the desktop's status-notifier watcher, and the setters that announce each
// change. Dropping the service withdraws all of it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor_platform_linux/dbus_connection.hpp"
#include "qor_platform_linux/tray_records.hpp"

namespace qor_platform_linux {

inline constexpr std::string_view kWatcherName = "org.kde.StatusNotifierWatcher";

class TrayService {
 public:
  TrayService(DbusConnection connection, std::shared_ptr<TrayShared> shared)
      : connection(std::move(connection)), shared(std::move(shared)) {}
  ~TrayService();
  TrayService(const TrayService&) = delete;
  TrayService& operator=(const TrayService&) = delete;

  std::optional<std::uint64_t> match_id;  // the local signal handler
  std::string service_name;               // the well-known name, or the unique name
  std::string match_rule;                 // empty until the bus accepted it
  DbusConnection connection;
  std::shared_ptr<TrayShared> shared;
  bool owns_name = false;
};

// Exports both objects, takes a name unless sandboxed, listens for the watcher and registers
// with it when it is present. Up to four blocking calls of at most 2 s each. `initial`'s menu
// and revision are replaced by `menu` and 1.
DbusResult<std::unique_ptr<TrayService>> tray_service(DbusConnection connection, TrayState initial,
                                                      std::vector<TrayMenuItem> menu,
                                                      TrayEventHandler on_event);

// Each stores the new value, then emits its signal; the value stays when the emission fails.
DbusResult<qor::Unit> set_tray_title(TrayService& service, std::string_view title);
DbusResult<qor::Unit> set_tray_tooltip(TrayService& service, std::string_view tooltip);
DbusResult<qor::Unit> set_tray_icon(TrayService& service, std::string_view icon_name,
                                    std::vector<TrayPixmap> pixmaps);
DbusResult<qor::Unit> set_tray_menu(TrayService& service, std::vector<TrayMenuItem> menu);

// Unexports both objects, removes the handler and the rule, releases the name; failures are
// ignored. The watcher is not called.
void stop_tray_service(TrayService& service);

bool watcher_present(const DbusConnection& connection);
// On the reader thread: a watcher that came up (a non-empty new owner) gets the item again,
// sent without waiting.
void on_watcher_owner_changed(const DbusConnection& connection, const DbusMessage& signal,
                              std::string_view service_name);
// "/.flatpak-info" exists, or SNAP is set (to anything, the empty text included).
bool is_sandboxed();
// "type='signal',sender='org.freedesktop.DBus',…,arg0='org.kde.StatusNotifierWatcher'".
std::string watcher_match_rule();

}  // namespace qor_platform_linux
