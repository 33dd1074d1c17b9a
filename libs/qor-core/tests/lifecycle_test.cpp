// Lifecycle dispatch, the exit line and the undeliverable-phase warning.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "qor/panic.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_testing/headless_app.hpp"
#include "qor_testing/scoped_env.hpp"
#include "services/exit_summary.hpp"

namespace lifecycle_test {
namespace {

using qor_core::LifecyclePhase;
using std::chrono::seconds;

TEST(ExitSummary, UptimeIsHoursMinutesAndSeconds) {
  // The largest values show that hours never roll over into days: 90000 s is 25 hours, and 360059
  // s gives a three-digit hour field. Minutes and seconds keep two digits, so 187 s, which is 3 *
  // 60 + 7, reads 00:03:07.
  const std::vector<std::pair<std::optional<seconds>, std::string>> cases = {
      {seconds(0), "00:00:00"},
      {seconds(187), "00:03:07"},
      {seconds(3725), "01:02:05"},
      {seconds(90000), "25:00:00"},
      {seconds(3600 * 100 + 59), "100:00:59"},
      {std::nullopt, "an unknown time"}};
  for (const auto& [uptime, text] : cases) EXPECT_EQ(qor_core::format_uptime(uptime), text);
}

TEST(ExitSummary, LineNamesTheAppItsVersionUptimeAndMemory) {
  // The variable stays set for the whole test, so the first line below shows that the profile's
  // own 1.2.0 wins over it, and the later ones show 9.9 filling in.
  qor_testing::ScopedEnv env("QOR_APP_VERSION", "9.9");
  // Start times and the call share this one reading of the clock, which makes each uptime exact
  // rather than dependent on how fast the test runs.
  const auto now = std::chrono::steady_clock::now();
  qor::MemoryProfileInfo notes{"Notes", "1.2.0", now - seconds(187)};
  // 84'310'000 bytes print as 84.31, so a megabyte here is 1'000'000 bytes.
  EXPECT_EQ(qor_core::exit_summary_line(notes, {true, 84'310'000}, now),
            "Clean exit for Notes v1.2.0 (release) after 00:03:07. Memory usage: 84.31 MB");
  // With neither name nor version the uptime is reported as unknown although a start time is
  // given. The false flag makes memory unknown, whatever number stands beside it.
  qor::MemoryProfileInfo unnamed{std::nullopt, std::nullopt, now - seconds(5)};
  EXPECT_EQ(qor_core::exit_summary_line(unnamed, {false, 0}, now),
            "Clean exit for the app v9.9 (release) after an unknown time. Memory usage: unknown");
  // Empty strings are not the same as missing ones: the name and version still fall back, but the
  // uptime is printed. Zero bytes with the flag set is a real reading and prints 0.00 MB.
  qor::MemoryProfileInfo empty_name{"", "", now - seconds(5)};
  EXPECT_EQ(qor_core::exit_summary_line(empty_name, {true, 0}, now),
            "Clean exit for the app v9.9 (release) after 00:00:05. Memory usage: 0.00 MB");
}

TEST(ExitSummary, TheEnvironmentVersionCountsOnlyWhenNotEmpty) {
  const auto now = std::chrono::steady_clock::now();
  qor::MemoryProfileInfo notes{"Notes", std::nullopt, now};
  {
    // The block ends this override before the next one for the same variable begins, so the two
    // lifetimes do not overlap.
    qor_testing::ScopedEnv env("QOR_APP_VERSION", "2.0");
    EXPECT_EQ(qor_core::exit_summary_line(notes, {true, 1'000'000}, now),
              "Clean exit for Notes v2.0 (release) after 00:00:00. Memory usage: 1.00 MB");
  }
  qor_testing::ScopedEnv empty("QOR_APP_VERSION", "");
  // With no version from the profile and an empty one from the environment, the " v..." part is
  // left out altogether.
  EXPECT_EQ(qor_core::exit_summary_line(notes, {true, 1'000'000}, now),
            "Clean exit for Notes (release) after 00:00:00. Memory usage: 1.00 MB");
}

class Lifecycle : public qor_testing::HeadlessApp {
 protected:
  void TearDown() override {
    // The mark that DidExit has already run outlives a single test. Without this reset, the next
    // test in the process that dispatches DidExit would see neither its handlers nor the exit
    // line.
    qor_core::reset_did_exit_for_tests();
    HeadlessApp::TearDown();
  }
};

TEST_F(Lifecycle, DidExitActsOnceWithOneExitLine) {
  int handled = 0;
  qor_core::on_lifecycle(LifecyclePhase::DidExit, qor::share_fn<void()>([&] { ++handled; }));
  qor_core::dispatch_lifecycle(LifecyclePhase::DidExit);
  // The repeat must do nothing at all: neither the handler count nor the number of Info lines may
  // grow.
  qor_core::dispatch_lifecycle(LifecyclePhase::DidExit);
  EXPECT_EQ(handled, 1);
  ASSERT_EQ(log->count(qor::Level::Info, "qor_core::lifecycle"), 1U);
  EXPECT_TRUE(log->contains("INFO  qor_core::lifecycle: Clean exit for "));
}

TEST_F(Lifecycle, BelowInfoThereIsNoExitLineButHandlersRun) {
  // Replaces the fixture's log with one that starts at Warn, so the exit line, which is written at
  // Info, is filtered out.
  log.emplace(qor::Level::Warn);
  int handled = 0;
  qor_core::on_lifecycle(LifecyclePhase::DidExit, qor::share_fn<void()>([&] { ++handled; }));
  qor_core::dispatch_lifecycle(LifecyclePhase::DidExit);
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(log->lines().empty());
}

// A failure reported before exit makes the line a failed exit at ERROR, which a log level of
// WARN still shows; none makes the exit clean again.
TEST_F(Lifecycle, AReportedFailureMakesTheExitLineAFailedOne) {
  log.emplace(qor::Level::Warn);
  qor_core::report_exit_failure("the last save failed: disk full");
  qor_core::dispatch_lifecycle(LifecyclePhase::DidExit);
  // The failure is kept outside the test's own objects, so it is cleared here to keep it from
  // turning a later test's exit line into a failed one. It must come after the dispatch, which
  // reads it.
  qor_core::report_exit_failure(std::nullopt);
  ASSERT_EQ(log->lines().size(), 1U);
  // App name, uptime and memory depend on the run and are matched loosely; the level, the wording
  // and the reported reason are fixed.
  const std::regex failed(
      R"(^ERROR qor_core::lifecycle: Exit with a failure for .* after .*: the last save )"
      R"(failed: disk full\. Memory usage: .*$)");
  EXPECT_TRUE(std::regex_match(log->lines()[0], failed)) << log->lines()[0];
  EXPECT_EQ(qor_core::exit_failure(), std::nullopt);
}

TEST_F(Lifecycle, APanickingHandlerIsContainedAndTheNextOneRuns) {
  std::vector<std::string> ran;
  qor_core::on_lifecycle(LifecyclePhase::DidLaunch, qor::share_fn<void()>([&] {
                           // Recorded before the panic, so "first" in the result proves that this
                           // handler was entered and not skipped.
                           ran.push_back("first");
                           qor::panic("handler broke");
                         }));
  qor_core::on_lifecycle(LifecyclePhase::DidLaunch,
                         qor::share_fn<void()>([&] { ran.push_back("second"); }));
  qor_core::dispatch_lifecycle(LifecyclePhase::DidLaunch);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(log->lines(), std::vector<std::string>{
                              "WARN  qor_core::lifecycle: an on_lifecycle(DidLaunch) handler "
                              "panicked and was contained — the app continues."});
}

TEST_F(Lifecycle, HandlersOfAnUndeliverablePhaseAreWarnedAboutOnce) {
  qor_core::on_lifecycle(LifecyclePhase::DidEnterBackground, qor::share_fn<void()>([] {}));
  // DidLaunch can be delivered, so this handler must add no warning of its own.
  qor_core::on_lifecycle(LifecyclePhase::DidLaunch, qor::share_fn<void()>([] {}));
  qor_core::warn_undeliverable_lifecycle_handlers();
  // The second call finds the same handler still registered and must stay silent; the log below
  // holds exactly one line.
  qor_core::warn_undeliverable_lifecycle_handlers();
  EXPECT_EQ(log->lines(),
            std::vector<std::string>{
                "WARN  qor_core::lifecycle: an `on_lifecycle(DidEnterBackground)` handler was "
                "registered, but this backend never delivers that phase, so it will not run. "
                "Guard it with `qor::lifecycle_supported(..)` or a `qor::require_lifecycle!(..)` "
                "compile-time check (docs/lifecycle.md)."});
  EXPECT_FALSE(qor_core::lifecycle_supported(LifecyclePhase::DidEnterBackground));
  EXPECT_TRUE(qor_core::lifecycle_supported(LifecyclePhase::WillTerminate));
}

TEST_F(Lifecycle, PhasesRunTheirOwnHandlersInRegistrationOrder) {
  std::vector<std::string> ran;
  for (const char* name : {"a", "b"}) {
    // The name is captured by value because the loop variable is gone by the time the handlers
    // run; the vector is captured by reference and outlives both dispatches.
    qor_core::on_lifecycle(LifecyclePhase::WillTerminate,
                           qor::share_fn<void()>([&ran, name] { ran.push_back(name); }));
  }
  qor_core::dispatch_lifecycle(LifecyclePhase::DidBecomeActive);
  EXPECT_TRUE(ran.empty());
  qor_core::dispatch_lifecycle(LifecyclePhase::WillTerminate);
  // Unlike DidExit, this phase has no once-only rule, so a second dispatch runs both handlers
  // again in the same order.
  qor_core::dispatch_lifecycle(LifecyclePhase::WillTerminate);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "a", "b"}));
}

}  // namespace
}  // namespace lifecycle_test
