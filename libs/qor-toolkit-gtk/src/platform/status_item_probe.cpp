#include "platform/status_item_probe.hpp"

#include "qor_core/capabilities.hpp"
#include "qor_platform_linux/dbus_session.hpp"

namespace qor_toolkit_gtk {

std::uint8_t probe_status_item_support() {
  auto connection = qor_platform_linux::connect_session_bus();
  if (!connection.ok()) return qor_core::kUnsupported;
  // NameHasOwner is answered by the bus itself within the client's call time-out.
  const bool watcher = connection.value().name_has_owner("org.kde.StatusNotifierWatcher");
  return watcher ? qor_core::kSupported : qor_core::kUnsupported;
}

}  // namespace qor_toolkit_gtk
