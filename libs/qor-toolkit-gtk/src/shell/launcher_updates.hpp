#pragma once

// The launcher values of this thread (the GTK main thread) and the connection they go out on.

#include <string_view>

#include "qor_platform_linux/launcher_entry.hpp"

namespace qor_toolkit_gtk {

// The values last handed to update_launcher_entry; all absent at first.
qor_platform_linux::LauncherProps launcher_state();
// Stores the values and sends them for QOR_APP_ID (when set and not empty) or the built-in
// application id. Failures are logged only.
void update_launcher_entry(const qor_platform_linux::LauncherProps& props);
// Sends on the cached connection, opening a new one when there is none or it has closed. A bus
// that cannot be reached drops the update silently; the next one tries again.
void send_unity_update(std::string_view app_id, const qor_platform_linux::LauncherProps& props);

}  // namespace qor_toolkit_gtk
