// The bridge's budget, main-thread time-out and wait, and its own replies.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge/bridge_timing.hpp"
#include "qor_testing/scoped_env.hpp"

namespace bridge_timing_test {
namespace {

namespace s = qor_script_protocol::step;
using qor_script_protocol::Step;

// Zero, negative and absent time-outs all give the default of 5 s. For a test run only
// `timeout_secs` counts: 7 beside a case time-out of 9 gives 7, and the case time-out alone gives
// 5.
TEST(BridgeTiming, TheBudgetIsTheStepsTimeoutWhenPositive) {
  s::RunTests run_tests;
  run_tests.timeout_secs = 7;
  run_tests.case_timeout_secs = 9;
  s::RunTests run_tests_without;
  run_tests_without.case_timeout_secs = 9;
  s::WebEval web_eval;
  web_eval.timeout_secs = 2;
  s::AssertText assert_text;
  assert_text.timeout_secs = 3;
  s::Screenshot screenshot;
  const struct {
    Step step;
    double budget;
  } cases[] = {
      {s::WaitFor{"x", 12.0}, 12},
      {s::WaitFor{"x", 45.0}, 45},
      {s::WaitFor{"x", 0.5}, 0.5},
      {s::WaitFor{"x", 0.0}, 5},
      {s::WaitFor{"x", -1.0}, 5},
      {s::WaitFor{"x", std::nullopt}, 5},
      {s::WaitFor{"x", 1e300}, 86400},  // saturates at one day
      {run_tests, 7},
      {run_tests_without, 5},  // the case time-out is not the budget
      {web_eval, 2},
      {assert_text, 3},
      {screenshot, 5},
      {s::Focus{"x", {}}, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qor_script::step_budget_secs(c.step), c.budget)
        << qor_script_protocol::step_op_name(c.step);
  }
}

// The whole text must be a number: "+4" and "1e1" are read, while " 5" and "5s" fall back to 30.
// "1e400" is too large for a double and falls back too, whereas "1e300" is finite and is cut to
// one day.
TEST(BridgeTiming, TheMainThreadTimeoutIsAFinitePositiveNumberElse30) {
  const struct {
    std::optional<std::string_view> value;
    double seconds;
  } cases[] = {
      {std::nullopt, 30}, {"2.5", 2.5}, {"120", 120},    {"+4", 4},     {"1e1", 10},
      {"0", 30},          {"-3", 30},   {"letters", 30}, {"inf", 30},   {"nan", 30},
      {"", 30},           {" 5", 30},   {"5s", 30},      {"1e400", 30}, {"1e300", 86400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qor_script::main_thread_timeout_secs(c.value), c.seconds)
        << c.value.value_or("(unset)");
  }
}

TEST(BridgeTiming, TheTimeoutIsReadFromTheEnvironmentOnEveryCall) {
  qor_testing::ScopedEnv env("QOR_SCRIPT_MAIN_TIMEOUT_SECS", "120");
  EXPECT_EQ(qor_script::main_thread_timeout_secs_from_env(), 120);
  // The byte 0xFF never occurs in UTF-8, so the value counts as unreadable and gives the default.
  env.set("QOR_SCRIPT_MAIN_TIMEOUT_SECS", "\xff");
  EXPECT_EQ(qor_script::main_thread_timeout_secs_from_env(), 30) << "not UTF-8";
  env.unset("QOR_SCRIPT_MAIN_TIMEOUT_SECS");
  EXPECT_EQ(qor_script::main_thread_timeout_secs_from_env(), 30);
}

// Taking the larger value keeps a long step from being reported as a stall: a budget of 45 s with
// a time-out of 30 s waits 45 s. The cap of one day applies to the result as well.
TEST(BridgeTiming, EachAttemptWaitsTheLargerOfBudgetAndTimeout) {
  EXPECT_EQ(qor_script::main_thread_wait_secs(12, 30), 30);
  EXPECT_EQ(qor_script::main_thread_wait_secs(45, 30), 45);
  EXPECT_EQ(qor_script::main_thread_wait_secs(5, 2.5), 5);
  EXPECT_EQ(qor_script::main_thread_wait_secs(5, 120), 120);
  EXPECT_EQ(qor_script::main_thread_wait_secs(1e300, 1e300), 86400);
}

// The wait is shown without its fraction, so 0.2 becomes "0". The exact line also fixes the order
// of the members and the absence of evidence and motion state.
TEST(BridgeTiming, TheStallReplyNamesTheWaitInWholeSeconds) {
  for (const auto& [wait, shown] :
       {std::pair{45.0, "45"}, {120.0, "120"}, {30.0, "30"}, {86400.0, "86400"}, {0.2, "0"}}) {
    const qor_script_protocol::Response reply = qor_script::main_thread_stalled_reply(wait);
    std::string line;
    qor_script_protocol::write_response_json(reply, line);
    EXPECT_EQ(
        line,
        std::string(R"({"ok":false,"error":"main thread did not respond within )") + shown +
            R"(s — raise QOR_SCRIPT_MAIN_TIMEOUT_SECS if this machine is just slow",)"
            R"("retryable":false,"screenshot_unsupported":false,"main_thread_stalled":true})");
  }
}

// The start-up reply is an ordinary retryable failure with the 100 ms pause. Setting `retry_soon`
// alone switches the same reply to 16 ms.
TEST(BridgeTiming, RetriesPauseBriefly) {
  qor_script_protocol::Response failed = qor_script::still_starting_reply();
  EXPECT_EQ(failed.error, "the app is still starting");
  EXPECT_TRUE(failed.retryable);
  EXPECT_EQ(qor_script::retry_pause(failed), std::chrono::milliseconds(100));
  failed.retry_soon = true;
  EXPECT_EQ(qor_script::retry_pause(failed), std::chrono::milliseconds(16));
}

}  // namespace
}  // namespace bridge_timing_test
