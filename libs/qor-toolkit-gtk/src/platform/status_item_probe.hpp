#pragma once

// Whether a tray (status) item can be shown on this desktop.

#include <cstdint>

namespace qor_toolkit_gtk {

// The support level of the status-item capability: 0 when the session bus connects and a
// status-notifier watcher owns "org.kde.StatusNotifierWatcher", else 2. Blocks on the bus, each
// step bounded by the client's time-outs; the connection is released before it returns.
std::uint8_t probe_status_item_support();

}  // namespace qor_toolkit_gtk
