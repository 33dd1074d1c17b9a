// Running the actions of a test: each one a step run on this thread, retried while its failure
// may still come right, with waits on the main loop's timer instead of sleeps.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "bridge/bridge.hpp"
#include "conformance/driver_impl.hpp"
#include "conformance/one_shot_timer.hpp"
#include "executor/executor.hpp"
#include "qor_core/conformance.hpp"
#include "qor_script_protocol/base64.hpp"

namespace qor_script {
namespace {

// Ordinary pause between attempts. A reply that sets retry_soon gets the shorter one below, so
// that check is repeated about six times as often.
constexpr std::uint32_t kRetryPauseMs = 100;
constexpr std::uint32_t kQuickRetryPauseMs = 16;

DriverResult failed(std::string text) { return DriverResult::failure(std::move(text)); }

// Standard Base64 back to bytes; none on anything else.
std::optional<qor_core::Bytes> decode_base64(std::string_view text) {
  auto value_of = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Whole groups of four only, so text[at + i] below stays in range. Empty text passes and gives
  // empty bytes.
  if (text.size() % 4 != 0) return std::nullopt;
  qor_core::Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    std::uint32_t group = 0;
    int padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[at + i];
      const bool last_group = at + 4 == text.size();
      // Padding counts only in the last two places of the final group, and one in the third place
      // needs another after it. "QQ==" gives the single byte 65, while "QQ=A" falls through to
      // value_of, gets -1 and is refused.
      if (c == '=' && last_group && i >= 2 && (i == 3 || text[at + 3] == '=')) {
        ++padding;
        group <<= 6;
        continue;
      }
      const int v = value_of(c);
      if (v < 0 || padding > 0) return std::nullopt;
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    // The group holds 24 bits, first byte on top; the casts drop the bits above each byte. Every
    // padding character takes one byte off the end.
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

// The kinds whose reply data may carry an "unread" list; gather ignores the data of other kinds.
bool reads_native_fields(ActionKind kind) {
  return kind == ActionKind::AssertNative || kind == ActionKind::AssertFrame ||
         kind == ActionKind::SamplePixel;
}

// What a successful reply leaves for the test's row.
void gather(const TestAction& action, const Response& reply, CaseLists& lists) {
  if (action.kind == ActionKind::Screenshot && reply.png_base64) {
    // A picture that does not decode adds no shot, and the action still counts as passed.
    if (std::optional<qor_core::Bytes> png = decode_base64(*reply.png_base64)) {
      lists.shots.emplace_back(action.members.value("name", std::string()), std::move(*png));
    }
    return;
  }
  if (!reads_native_fields(action.kind) || !reply.data || !reply.data->is_object()) return;
  auto unread = reply.data->find("unread");
  if (unread == reply.data->end() || !unread->is_array()) return;
  const std::string id = action.members.value("id", std::string());
  for (const nlohmann::json& field : *unread) {
    // One entry per field, the id first: id "total" with unread field "color" becomes "total
    // color".
    if (field.is_string()) lists.native_unread.push_back(id + " " + field.get<std::string>());
  }
}

// The native check that follows a passed text, number or checked assertion.
std::optional<TestAction> native_cross_check(const TestAction& action) {
  const std::string id = action.members.value("id", std::string());
  NativeExpectation expected;
  switch (action.kind) {
    case ActionKind::AssertText:
      expected.text = action.members.value("text", std::string());
      break;
    case ActionKind::AssertNumber:
      expected.number = action.members.value("value", 0.0);
      break;
    case ActionKind::AssertChecked:
      expected.checked = action.members.value("value", false);
      break;
    default:
      return std::nullopt;
  }
  return action::assert_native(id, expected);
}

// The steady clock never runs backwards, so the difference is not negative and the cast to
// unsigned keeps its value.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

// Sorts one attempt into three outcomes: Unit for a pass, a RetryPause to wait before the next
// attempt, or the final failure text with the action's label in front. run_action's loop acts on
// whichever one it gets.
AttemptOutcome judge_attempt(const TestAction& action, const Response& reply, std::uint64_t elapsed,
                             std::uint64_t waited) {
  if (reply.ok) return qor::Unit{};
  const std::string text = reply.error.value_or("failed");
  // The larger of clock time and summed pauses is held against the budget, so the retries end even
  // if the clock hardly moves. Reaching kActionBudgetMs exactly is already too late.
  const bool in_budget = elapsed <= std::numeric_limits<std::uint32_t>::max() &&
                         std::max(elapsed, waited) < kActionBudgetMs;
  if (reply.retryable && in_budget) {
    return RetryPause{reply.retry_soon ? kQuickRetryPauseMs : kRetryPauseMs};
  }
  return fmt::format("{}: {}", action_label(action), text);
}

qor::Async<DriverResult> run_action(TestAction action, std::shared_ptr<CaseLists> lists) {
  // An action that cannot be turned into a step fails here at once; no retry could change that.
  qor::Expected<Step> step = action_to_step(action);
  if (!step) co_return failed(step.error());
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t waited_ms = 0;
  // Every attempt is the same request: captures wait for the same render checkpoint.
  const std::uint32_t request = next_job_id();
  for (;;) {
    const Response reply = run_step_now(step.value(), request);
    AttemptOutcome outcome = judge_attempt(action, reply, elapsed_ms(start), waited_ms);
    if (std::holds_alternative<qor::Unit>(outcome)) {
      // Only the passing attempt is gathered, so failed attempts leave no entries in the lists.
      gather(action, reply, *lists);
      co_return DriverResult(qor::Unit{});
    }
    if (const RetryPause* pause = std::get_if<RetryPause>(&outcome)) {
      // Adds the pause asked for, not the time it really took; judge_attempt compares the two
      // totals.
      waited_ms += pause->ms;
      // Suspends the coroutine instead of blocking the thread, so the main loop can go on and
      // change what the next attempt finds.
      co_await one_shot_timer(pause->ms);
      continue;
    }
    co_return failed(std::move(std::get<std::string>(outcome)));
  }
}

qor::Async<DriverResult> drive_action(TestAction action, std::shared_ptr<CaseLists> lists) {
  if (action.kind == ActionKind::Pause) {
    co_await one_shot_timer(delay_ms_of(action.pause_secs));
    co_return DriverResult(qor::Unit{});
  }
  // The action is copied, not moved, because native_cross_check still reads it afterwards.
  DriverResult done = co_await run_action(action, lists);
  if (!done) co_return done;
  if (std::optional<TestAction> check = native_cross_check(action)) {
    // The second check is a run_action of its own with a fresh time budget, and its result becomes
    // the result of the whole action.
    co_return co_await run_action(std::move(*check), lists);
  }
  co_return DriverResult(qor::Unit{});
}

// The coroutine owns the action and a share of the lists, so it does not depend on this driver
// staying alive.
qor::BoxedFuture<DriverResult> TestDriver::operator()(TestAction action) const {
  return qor::boxed(drive_action(std::move(action), lists_));
}

// Returns false so that a test body can note its text and fail in one statement. body_result picks
// the text up once the body has ended.
bool fail_test(std::string text) {
  qor_core::set_conformance_failure(std::move(text));
  return false;
}

}  // namespace qor_script
