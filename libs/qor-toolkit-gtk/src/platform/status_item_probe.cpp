#include "platform/status_item_probe.hpp"

#include "qor_core/capabilities.hpp"
#include "qor_platform_linux/dbus_session.hpp"
#include "qor_platform_linux/tray_service.hpp"

namespace qor_toolkit_gtk {

qor_core::SupportLevel probe_status_item_support() {
  using qor_core::SupportLevel;
  auto connection = qor_platform_linux::connect_session_bus();
  if (!connection.ok()) return SupportLevel::Unsupported;
  // NameHasOwner is answered by the bus itself within the client's call time-out.
  return qor_platform_linux::watcher_present(connection.value()) ? SupportLevel::Supported
                                                                 : SupportLevel::Unsupported;
}

}  // namespace qor_toolkit_gtk
