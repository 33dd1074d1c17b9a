// The status-item probe against no bus, a private bus without a watcher and one with a watcher.
#include "platform/status_item_probe.hpp"

#include <gtest/gtest.h>

#include "qor_core/capabilities.hpp"
#include "qor_platform_linux/dbus_session.hpp"
#include "qor_testing/private_bus.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::status_item_probe_dbus_test {
namespace {

using qor_core::Cap;
using qor_core::SupportLevel;

// Asks the status-item probe for its answer in three surroundings: no session bus, a bus where
// nobody owns the watcher name, and a bus where a test connection owns it. In the first and last
// case the backend's capability query must agree with the probe.
TEST(StatusItemProbe, NoSessionBusIsUnsupported) {
  qor_testing::TempDir runtime;
  qor_testing::ScopedEnv env;
  // Both ways to a bus are closed: the address variable is gone, and the runtime directory, where
  // a client would look for a `bus` socket, is empty.
  env.unset("DBUS_SESSION_BUS_ADDRESS").set("XDG_RUNTIME_DIR", runtime.path().string());
  EXPECT_EQ(probe_status_item_support(), SupportLevel::Unsupported);
  EXPECT_EQ(GtkBackend().capability_support(Cap::StatusItem), SupportLevel::Unsupported);
}

TEST(StatusItemProbe, ABusWithoutAWatcherIsUnsupported) {
  qor_testing::PrivateBus bus;
  EXPECT_EQ(probe_status_item_support(), SupportLevel::Unsupported);
}

TEST(StatusItemProbe, AWatcherOnTheBusMakesItSupported) {
  qor_testing::PrivateBus bus;
  // The connection must stay open through both checks, since a bus releases a name when its owner
  // disconnects. Owning the name is enough; no watcher object is exported.
  auto watcher = qor_platform_linux::connect_session_bus();
  ASSERT_TRUE(watcher.ok());
  ASSERT_TRUE(watcher.value().request_name("org.kde.StatusNotifierWatcher", 0).ok());
  EXPECT_EQ(probe_status_item_support(), SupportLevel::Supported);
  EXPECT_EQ(GtkBackend().capability_support(Cap::StatusItem), SupportLevel::Supported);
}

}  // namespace
}  // namespace qor_toolkit_gtk::status_item_probe_dbus_test
