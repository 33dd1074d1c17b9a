// The status-item probe against no bus, a private bus without a watcher and one with a watcher.
#include "platform/status_item_probe.hpp"

#include <gtest/gtest.h>

#include "qor_core/capabilities.hpp"
#include "qor_platform_linux/dbus_session.hpp"
#include "qor_testing/private_bus.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr auto kStatusItem = static_cast<std::uint8_t>(qor_core::Cap::StatusItem);

TEST(StatusItemProbe, NoSessionBusIsUnsupported) {
  qor_testing::TempDir runtime;
  qor_testing::ScopedEnv env;
  env.unset("DBUS_SESSION_BUS_ADDRESS").set("XDG_RUNTIME_DIR", runtime.path().string());
  EXPECT_EQ(probe_status_item_support(), 2);
  EXPECT_EQ(GtkBackend().capability_support(kStatusItem), 2);
}

TEST(StatusItemProbe, ABusWithoutAWatcherIsUnsupported) {
  qor_testing::PrivateBus bus;
  EXPECT_EQ(probe_status_item_support(), 2);
}

TEST(StatusItemProbe, AWatcherOnTheBusMakesItSupported) {
  qor_testing::PrivateBus bus;
  auto watcher = qor_platform_linux::connect_session_bus();
  ASSERT_TRUE(watcher.ok());
  ASSERT_TRUE(watcher.value().request_name("org.kde.StatusNotifierWatcher", 0).ok());
  EXPECT_EQ(probe_status_item_support(), 0);
  EXPECT_EQ(GtkBackend().capability_support(kStatusItem), 0);
}

}  // namespace
}  // namespace qor_toolkit_gtk
