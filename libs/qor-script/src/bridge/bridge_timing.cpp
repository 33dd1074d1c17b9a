// The bridge's budget, waits and own replies.
#include "bridge/bridge_timing.hpp"

#include <fmt/format.h>

#include <cmath>
#include <type_traits>
#include <variant>

#include "qor/env.hpp"
#include "qor/parse.hpp"

namespace qor_script {
namespace {

// Works out the lengths of time the bridge uses and builds the failure replies that do not come
// from the executor. run_on_main_thread takes the step's budget, combines it with the
// environment's time-out into one wait, and asks for a pause after each failure it will retry.
// Lengths given from outside pass through capped, where fmin also turns a NaN into the one-day
// ceiling.
double capped(double seconds) { return std::fmin(seconds, kLongestBridgeWaitSecs); }

}  // namespace

double step_budget_secs(const qor_script_protocol::Step& step) {
  namespace s = qor_script_protocol::step;
  const std::optional<double> given = std::visit(
      [](const auto& op) -> std::optional<double> {
        using Op = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<Op, s::WaitFor> || std::is_same_v<Op, s::RunTests> ||
                      std::is_same_v<Op, s::WebEval> || std::is_same_v<Op, s::AssertText>) {
          return op.timeout_secs;
        } else {
          return std::nullopt;
        }
      },
      step);
  // NaN, zero and negatives fail this test and get 5 s; infinity passes and becomes 86400 s.
  if (given && *given > 0) return capped(*given);
  return kDefaultStepBudgetSecs;
}

double main_thread_timeout_secs(std::optional<std::string_view> value) {
  if (!value) return kDefaultMainTimeoutSecs;
  const std::optional<double> seconds = qor::parse_f64(*value);
  // Infinity falls back to 30 s here, unlike an infinite step budget, which is capped.
  if (!seconds || !std::isfinite(*seconds) || !(*seconds > 0)) return kDefaultMainTimeoutSecs;
  return capped(*seconds);
}

double main_thread_timeout_secs_from_env() {
  const std::optional<std::string> value = qor::env_text("QOR_SCRIPT_MAIN_TIMEOUT_SECS");
  if (!value) return kDefaultMainTimeoutSecs;
  return main_thread_timeout_secs(*value);
}

double main_thread_wait_secs(double budget_secs, double timeout_secs) {
  // With D = 5 and T = 30 an attempt waits 30 s; with D = 120 it waits 120 s, so a long step is
  // not called a stall while its budget still runs.
  return capped(std::fmax(budget_secs, timeout_secs));
}

std::chrono::milliseconds retry_pause(const qor_script_protocol::Response& failed) {
  return failed.retry_soon ? kQuickRetryPause : kRetryPause;
}

qor_script_protocol::Response main_thread_stalled_reply(double wait_secs) {
  qor_script_protocol::Response reply;
  reply.error = fmt::format(
      "main thread did not respond within {:.0f}s — raise QOR_SCRIPT_MAIN_TIMEOUT_SECS if this "
      "machine is just slow",
      wait_secs);
  reply.main_thread_stalled = true;
  return reply;
}

qor_script_protocol::Response still_starting_reply() {
  qor_script_protocol::Response reply;
  reply.error = "the app is still starting";
  reply.retryable = true;
  return reply;
}

}  // namespace qor_script
