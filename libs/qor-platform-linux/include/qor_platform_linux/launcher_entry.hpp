#pragma once

// The launcher-entry broadcast: a badge count, a progress bar and an urgency mark on the
// application's launcher icon, sent as one "Update" signal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qor_platform_linux/dbus_connection.hpp"

namespace qor_platform_linux {

struct LauncherProps {
  std::optional<std::uint64_t> count;  // none: no badge
  std::optional<double> progress;      // none: no progress bar
  std::optional<bool> urgent;          // none counts as false
  friend bool operator==(const LauncherProps&, const LauncherProps&) = default;
};

// "LauncherProps { count: Some(3), progress: None, urgent: None }", as log lines show it.
std::string launcher_props_text(const LauncherProps& props);

// The application id without a trailing ".desktop".
std::string_view launcher_desktop_id(std::string_view app_id) noexcept;
// "/com/canonical/unity/launcherentry/" and the FNV-1a hash of the desktop id, in decimal.
std::string launcher_object_path(std::string_view app_id);
// "application://<desktop id>.desktop".
std::string launcher_app_uri(std::string_view app_id);
// The five "a{sv}" pairs: count (saturated to Int64), count-visible, progress (limited to 0..1),
// progress-visible, urgent.
DbusValue launcher_property_map(const LauncherProps& props);

// Sends the signal, without a destination; no reply is expected.
DbusResult<qor::Unit> emit_launcher_entry_update(const DbusConnection& connection,
                                                 std::string_view app_id,
                                                 const LauncherProps& props);

}  // namespace qor_platform_linux
