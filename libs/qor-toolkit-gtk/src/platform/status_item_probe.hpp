#pragma once

// Whether a tray (status) item can be shown on this desktop.

#include "qor_core/capabilities.hpp"

namespace qor_toolkit_gtk {

// The support level of the status-item capability: supported when the session bus connects and a
// status-notifier watcher owns "org.kde.StatusNotifierWatcher", else unsupported. Blocks on the
// bus, each step bounded by the client's time-outs; the connection is released before it returns.
qor_core::SupportLevel probe_status_item_support();

}  // namespace qor_toolkit_gtk
