#pragma once
// How long the bridge keeps retrying a step (the budget D), how long one attempt waits for the
// main thread (W, the larger of D and the main-thread time-out T), and the replies the bridge
// makes itself. Every length is capped at one day, so no value a driver or the environment gives
// can overflow a duration or a deadline.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "qor_script_protocol/response.hpp"
#include "qor_script_protocol/step.hpp"

namespace qor_script {

inline constexpr double kDefaultStepBudgetSecs = 5;
inline constexpr double kDefaultMainTimeoutSecs = 30;
inline constexpr double kLongestBridgeWaitSecs = 24 * 60 * 60;
inline constexpr std::chrono::milliseconds kRetryPause{100};
inline constexpr std::chrono::milliseconds kQuickRetryPause{16};

// D: the step's "timeout_secs" for wait_for, run_tests, web_eval and assert_text when it is
// greater than 0, else 5 s.
double step_budget_secs(const qor_script_protocol::Step& step);

// T from the text of QOR_SCRIPT_MAIN_TIMEOUT_SECS: a finite decimal number greater than 0,
// else 30 s (also when the variable is unset or not UTF-8).
double main_thread_timeout_secs(std::optional<std::string_view> value);
// T as the environment gives it now.
double main_thread_timeout_secs_from_env();

// W = the larger of D and T.
double main_thread_wait_secs(double budget_secs, double timeout_secs);

// The pause before the next attempt after a retryable failure.
std::chrono::milliseconds retry_pause(const qor_script_protocol::Response& failed);

// "main thread did not respond within {W}s — …", main_thread_stalled, not retryable.
qor_script_protocol::Response main_thread_stalled_reply(double wait_secs);
// "the app is still starting", retryable.
qor_script_protocol::Response still_starting_reply();

}  // namespace qor_script
