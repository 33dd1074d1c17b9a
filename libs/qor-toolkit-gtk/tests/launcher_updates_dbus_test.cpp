// The backend's badge and progress as launcher-entry signals on a private bus.
#include "shell/launcher_updates.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>

#include "fake_bus.hpp"
#include "qor_testing/bus_monitor.hpp"
#include "qor_testing/private_bus.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::launcher_updates_dbus_test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kRule = "interface='com.canonical.Unity.LauncherEntry'";

// The n-th Update the monitor printed (from 1), up to the next message.
std::string nth_update(const std::string& text, int n) {
  std::size_t at = std::string::npos;
  for (int i = 0; i < n; ++i) {
    at = text.find("member=Update", at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) return "";
  }
  const std::size_t end = text.find("\nsignal ", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

int updates_in(const std::string& text) {
  int count = 0;
  for (std::size_t at = text.find("member=Update"); at != std::string::npos;
       at = text.find("member=Update", at + 1)) {
    ++count;
  }
  return count;
}

std::string pair_text(std::string_view name, std::string_view value) {
  return fmt::format("string \"{}\"\n         variant             {}", name, value);
}

TEST(LauncherUpdates, BadgeAndProgressGoOutTogether) {
  qor_testing::PrivateBus bus;
  qor_testing::ScopedEnv env("QOR_APP_ID", "org.example.App.desktop");
  qor_testing::BusMonitor monitor({std::string(kRule)});
  GtkBackend backend;
  backend.set_badge_count(3);
  backend.set_progress(2, 1.5);
  backend.set_progress(3, -0.2);
  backend.set_progress(4, 0.5);
  // The monitor prints a message as it reads it: the fourth is whole once its last property is.
  std::string seen = monitor.wait_for([](const std::string& text) {
    if (updates_in(text) != 4) return false;
    const std::string last = nth_update(text, 4);
    return last.find(pair_text("urgent", "boolean true")) != std::string::npos ||
           last.find(pair_text("urgent", "boolean false")) != std::string::npos;
  });
  ASSERT_EQ(updates_in(seen), 4) << seen;

  const std::string badge = nth_update(seen, 1);
  EXPECT_NE(seen.find("path=/com/canonical/unity/launcherentry/12195146876480731396; "
                      "interface=com.canonical.Unity.LauncherEntry; member=Update"),
            std::string::npos)
      << seen;
  EXPECT_NE(badge.find("string \"application://org.example.App.desktop\""), std::string::npos);
  for (auto [name, value] : {std::pair{"count", "int64 3"},
                             {"count-visible", "boolean true"},
                             {"progress", "double 0"},
                             {"progress-visible", "boolean false"},
                             {"urgent", "boolean false"}}) {
    EXPECT_NE(badge.find(pair_text(name, value)), std::string::npos) << name << badge;
  }
  const std::string full = nth_update(seen, 2);
  EXPECT_NE(full.find(pair_text("progress", "double 1")), std::string::npos) << full;
  EXPECT_NE(full.find(pair_text("count", "int64 3")), std::string::npos) << full;
  EXPECT_NE(full.find(pair_text("progress-visible", "boolean true")), std::string::npos);
  const std::string low = nth_update(seen, 3);
  EXPECT_NE(low.find(pair_text("progress", "double 0")), std::string::npos) << low;
  EXPECT_NE(low.find(pair_text("urgent", "boolean false")), std::string::npos) << low;
  EXPECT_NE(nth_update(seen, 4).find(pair_text("urgent", "boolean true")), std::string::npos);

  // Progress states below 2 hide the bar and a count of 0 the badge.
  backend.set_progress(1, 0.7);
  backend.set_badge_count(0);
  EXPECT_EQ(launcher_state(), (qor_platform_linux::LauncherProps{}));
}

TEST(LauncherUpdates, AClosedConnectionIsReplacedAtTheNextUpdate) {
  qor_testing::ScopedEnv env("QOR_APP_ID", "org.example.App");
  std::optional<qor_testing::PrivateBus> bus(std::in_place);
  GtkBackend backend;
  backend.set_badge_count(1);
  bus.reset();  // the cached connection closes with its bus
  bus.emplace();
  qor_testing::BusMonitor monitor({std::string(kRule)});
  // The old connection may take a moment to notice the end of its stream.
  std::string seen;
  for (int attempt = 0; attempt < 50 && updates_in(seen) == 0; ++attempt) {
    backend.set_badge_count(2);
    seen = monitor.wait_for([](const std::string& text) { return updates_in(text) > 0; }, 100ms);
  }
  EXPECT_NE(seen.find(pair_text("count", "int64 2")), std::string::npos) << seen;
}

// A bus that accepts the socket and never answers: the update waits for the handshake's limit,
// keeps nothing, and pays it again at the next update.
TEST(LauncherUpdates, ABusThatNeverAnswersStallsOneUpdateForTheHandshakeLimit) {
  qor_platform_linux::test_support::FakeBus bus;
  qor_testing::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address());
  GtkBackend backend;
  const auto begin = std::chrono::steady_clock::now();
  backend.set_badge_count(5);
  const auto stalled = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(stalled, 9s);
  EXPECT_LT(stalled, 11s);
  EXPECT_EQ(launcher_state().count, 5u);  // stored though not sent
}

}  // namespace
}  // namespace qor_toolkit_gtk::launcher_updates_dbus_test
