#pragma once
// The test driver's parts: actions as labels and steps, and the coroutines that run them.

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "qor/async.hpp"
#include "qor_script/test_driver.hpp"
#include "qor_script_protocol/response.hpp"
#include "qor_script_protocol/step.hpp"

namespace qor_script {

using qor_script_protocol::Step;

// The operation the kind becomes; empty for a pause.
std::string_view action_op(ActionKind kind);
// "tap x", "expand tree row", "wait_idle".
std::string action_label(const TestAction& action);
// The step, or "{label}: {reader's error}".
qor::Expected<Step> action_to_step(const TestAction& action);

// How long an action is retried while its failures are retryable.
inline constexpr std::uint32_t kActionBudgetMs = 5000;

// What one attempt's reply leads to: done, another attempt after a pause, or the final failure
// "{label}: {error}" ("failed" for a reply without error).
struct RetryPause {
  std::uint32_t ms = 0;
};
using AttemptOutcome = std::variant<qor::Unit, RetryPause, std::string>;
AttemptOutcome judge_attempt(const TestAction& action, const qor_script_protocol::Response& reply,
                             std::uint64_t elapsed_ms, std::uint64_t waited_ms);

// One action as a step, retried; screenshots and unread native fields go to `lists`.
qor::Async<DriverResult> run_action(TestAction action, std::shared_ptr<CaseLists> lists);
// A pause waits; other actions run, and a text, number or checked assertion that passed is
// followed by the same check on the native widget.
qor::Async<DriverResult> drive_action(TestAction action, std::shared_ptr<CaseLists> lists);

}  // namespace qor_script
