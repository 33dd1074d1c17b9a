#include "platform/status_item_probe.hpp"

#include "qor_core/capabilities.hpp"
#include "qor_platform_linux/dbus_session.hpp"

namespace qor_toolkit_gtk {

qor_core::SupportLevel probe_status_item_support() {
  using qor_core::SupportLevel;
  auto connection = qor_platform_linux::connect_session_bus();
  if (!connection.ok()) return SupportLevel::Unsupported;
  // NameHasOwner is answered by the bus itself within the client's call time-out.
  const bool watcher = connection.value().name_has_owner("org.kde.StatusNotifierWatcher");
  return watcher ? SupportLevel::Supported : SupportLevel::Unsupported;
}

}  // namespace qor_toolkit_gtk
