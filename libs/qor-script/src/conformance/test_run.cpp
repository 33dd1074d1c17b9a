// A conformance test run: one local task on the main thread that runs the selected tests one
// after the other, each through a test driver and under its time-out, and collects a row per
// test. The run slot and the run are borrowed only between waits.
#include "conformance/test_run.hpp"

#include <fmt/format.h>

#include <chrono>
#include <set>
#include <utility>

#include "conformance/driver_impl.hpp"
#include "conformance/one_shot_timer.hpp"
#include "executor/executor.hpp"
#include "executor/message_forms.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/conformance.hpp"
#include "qor_core/presentation.hpp"
#include "qor_script_protocol/base64.hpp"

namespace qor_script {
namespace {

using nlohmann::json;

// Applies when neither the test nor the run names a time-out.
constexpr double kDefaultCaseTimeoutSecs = 30;
constexpr std::string_view kNoTestHost =
    "the app shows no test host: root its test build in `qor::test_host(..)` (docs/testing.md)";

// The slot keeps the run from its start until the report is handed out. The run task holds a
// second reference, so emptying the slot never pulls the run from under it.
struct RunSlot {
  std::shared_ptr<TestRun> run;
};

thread_local constinit qor::ThreadSlot<RunSlot> run_slot{"conformance run"};

std::string support_letter(qor_core::SupportLevel level) {
  switch (level) {
    case qor_core::SupportLevel::Supported:
      return "N";
    case qor_core::SupportLevel::SupportedWithLimits:
      return "E";
    case qor_core::SupportLevel::Unsupported:
      return "-";
  }
  // Reached only by a value outside the enumerators above, which then counts as unsupported.
  return "-";
}

std::string kind_of(const qor_core::ConformanceTest& test) {
  return test.headless ? "headless" : "gui";
}

std::uint64_t run_elapsed_ms(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
}

// The reason a test cannot run on this backend, if any.
std::optional<std::string> skip_reason(const qor_core::ConformanceTest& test) {
  AutomationHost& host = automation_host();
  // The first unsupported capability decides the reason. SupportedWithLimits does not skip a test.
  for (qor_core::Cap cap : test.required_caps) {
    if (host.capability_support(cap) == qor_core::SupportLevel::Unsupported) {
      return fmt::format("Cap::{} is Unsupported on this toolkit",
                         std::string(qor_core::cap_name(cap)));
    }
  }
  if (std::optional<std::string> probe = qor_core::first_unsupported_requirement(test)) {
    return fmt::format("{} is Unsupported on this toolkit", *probe);
  }
  return std::nullopt;
}

// The first "kind:" entry of what the test proves whose kind was drawn as a placeholder.
std::optional<std::string> missing_renderer(const qor_core::ConformanceTest& test) {
  constexpr std::string_view kPrefix = "kind:";
  const std::vector<std::string> missing = automation_host().missing_renderer_kinds();
  for (const std::string& proof : test.proves) {
    // Only entries with the prefix take part: "kind:slider" is looked up as "slider", and a proof
    // without "kind:" is passed over.
    if (proof.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    const std::string kind = proof.substr(kPrefix.size());
    if (std::find(missing.begin(), missing.end(), kind) != missing.end()) return kind;
  }
  return std::nullopt;
}

// The test's own time-out beats the run's: 5 s on the test and 60 s on the run give 5, and with
// neither set the result is 30. A run value of 0 gives none even for the test with 5. NaN acts
// like 0, because the comparison is negated.
std::optional<double> chosen_time_out(const qor_core::ConformanceTest& test,
                                      std::optional<double> case_timeout) {
  // A case time-out of 0 or below switches every time-out off, a test's own too.
  if (case_timeout && !(*case_timeout > 0)) return std::nullopt;
  if (test.timeout_secs) return test.timeout_secs;
  return case_timeout.value_or(kDefaultCaseTimeoutSecs);
}

// Runs of equal neighbours count once.
std::vector<std::string> without_repeats(std::vector<std::string> texts) {
  // unique drops only neighbours, so "a, a, b, a" becomes "a, b, a" and the order stays.
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

// Races the inner future against an optional timer and turns an exception into a failed result, so
// one throwing test does not end the run. After a panic or a time-out inner_ is empty, so the
// wrapper must not be polled again once it has answered.
class TimeOutWrapper final : public qor::LocalFuture<DriverResult> {
 public:
  TimeOutWrapper(qor::BoxedFuture<DriverResult> inner, std::optional<double> secs)
      : inner_(std::move(inner)), secs_(secs) {
    // Only creates the timer; its first poll sets it going. Without seconds there is no timer and
    // the inner future may wait for ever.
    if (secs) timer_.emplace(delay_ms_of(*secs));
  }

  qor::Poll<DriverResult> poll(const qor::Waker& waker) override {
    try {
      // The inner future is asked before the timer, so a result that is ready in the same poll as
      // the time-out wins.
      qor::Poll<DriverResult> answer = inner_->poll(waker);
      if (answer) return answer;
    } catch (...) {
      inner_.reset();
      return DriverResult::failure("panicked: " +
                                   qor_core::conformance_panic_text(std::current_exception()));
    }
    // The timer starts at the inner future's first wait.
    if (timer_ && timer_->poll(waker)) {
      inner_.reset();  // the test is abandoned where it waits
      return DriverResult::failure(fmt::format("timed out after {} s", number_text(*secs_)));
    }
    // Both the inner future and the timer, if there is one, have been given the waker by now, so
    // either can bring the next poll.
    return std::nullopt;
  }

 private:
  qor::BoxedFuture<DriverResult> inner_;
  std::optional<double> secs_;
  std::optional<OneShotTimer> timer_;
};

// The body's result: a false answer carries the text it noted with fail_test.
qor::Async<DriverResult> body_result(qor_core::ConformanceTest test, TestDriver driver) {
  // A test without a body passes here; for a gui test the mounting, the idle wait and the proof
  // shots were the whole check.
  if (!test.body) co_return DriverResult(qor::Unit{});
  qor_core::take_conformance_failure();  // nothing left from an earlier test
  auto context = std::make_shared<qor_core::ConformanceRunContext>(
      qor_core::ConformanceRunContext{std::move(driver)});
  const bool passed = co_await qor_core::test_body(test, std::move(context));
  if (passed) co_return DriverResult(qor::Unit{});
  // A body that answered false without calling fail_test gets the general text.
  co_return DriverResult::failure(
      qor_core::take_conformance_failure().value_or("the test body reported a failure"));
}

// Moves the lists out and leaves the run empty, so it may be called once, on a run that is done
// and already out of the slot.
json report_json(TestRun& run) {
  return json{{"caps", std::move(run.caps)},
              {"shots", std::move(run.shots)},
              {"tests", std::move(run.tests)}};
}

}  // namespace

bool test_name_matches(const std::vector<std::string>& filter, std::string_view name) {
  if (filter.empty()) return true;
  for (const std::string& pattern : filter) {
    const std::size_t first_star = pattern.find('*');
    if (first_star == std::string::npos) {
      if (pattern == name) return true;
      continue;
    }
    // With pattern "list_*_row" and name "list_add_row", the head "list_" is cut off, "add_row"
    // remains, and the tail "_row" must end it, so the name matches.
    std::string_view rest = name;
    const std::string_view head = std::string_view(pattern).substr(0, first_star);
    // substr stops at the end of a shorter name, so such a name just compares unequal.
    if (rest.substr(0, head.size()) != head) continue;
    rest.remove_prefix(head.size());
    // The pieces between stars, left to right; the last one (when the pattern does not end in a
    // star) must end the name.
    std::string_view tail = std::string_view(pattern).substr(first_star + 1);
    bool matched = true;
    while (true) {
      const std::size_t star = tail.find('*');
      if (star == std::string_view::npos) {
        // The size test must come first: it keeps the subtraction from wrapping and stops the tail
        // from reusing characters already matched. "ab*bc" does not match "abc", since only "c" is
        // left for "bc". An empty tail, from a closing star, accepts any rest.
        matched = tail.size() <= rest.size() && rest.substr(rest.size() - tail.size()) == tail;
        break;
      }
      const std::string_view piece = tail.substr(0, star);
      tail.remove_prefix(star + 1);
      // Two stars in a row leave an empty piece, which means the same as one star.
      if (piece.empty()) continue;
      // Taking the leftmost place leaves the longest rest for the later pieces, so no other place
      // ever has to be tried.
      const std::size_t at = rest.find(piece);
      if (at == std::string_view::npos) {
        matched = false;
        break;
      }
      rest.remove_prefix(at + piece.size());
    }
    if (matched) return true;
  }
  return false;
}

json capability_table(AutomationHost& host) {
  json caps = json::object();
  // Casts every code below kCapCount to a Cap, which relies on the enumerators running from 0
  // without gaps.
  for (std::size_t code = 0; code < qor_core::kCapCount; ++code) {
    const auto cap = static_cast<qor_core::Cap>(code);
    caps[std::string(qor_core::cap_name(cap))] = support_letter(host.capability_support(cap));
  }
  return caps;
}

qor::BoxedFuture<DriverResult> with_time_out(qor::BoxedFuture<DriverResult> inner,
                                             std::optional<double> timeout_secs) {
  return std::make_unique<TimeOutWrapper>(std::move(inner), timeout_secs);
}

// A headless test goes straight to its body. A gui test is mounted, must become idle without a
// page panic and gives its proof shots first; the first of these to fail ends the test and the
// body never runs.
qor::Async<DriverResult> run_test_case(qor_core::ConformanceTest test, TestDriver driver) {
  if (test.headless) co_return co_await body_result(std::move(test), std::move(driver));
  if (!qor_core::run_conformance_record(test)) {
    co_return DriverResult::failure(std::string(kNoTestHost));
  }
  automation_host().drain_effects();  // the host mounts the test's view
  // Goes through the driver, so a page that is still busy is retried within the action budget
  // instead of failing on the first look.
  DriverResult idle = co_await driver(action::wait_idle());
  if (!idle) co_return idle;
  if (std::optional<std::string> panicked = qor_core::take_page_panic()) {
    co_return DriverResult::failure("the page panicked: " + *panicked);
  }
  // Taken before the body, so they show the page as mounted, not as the body leaves it.
  for (const std::string& name : test.proof_shots) {
    DriverResult shot = co_await driver(action::screenshot(name));
    if (!shot) co_return shot;
  }
  co_return co_await body_result(std::move(test), std::move(driver));
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references to the caller's filter would dangle after the first wait.
qor::Async<qor::Unit> run_registered_tests(std::vector<std::string> filter, ScreenshotPolicy shots,
                                           std::optional<double> case_timeout_secs,
                                           std::shared_ptr<TestRun> run) {
  std::vector<qor_core::ConformanceTest> selected;
  for (qor_core::ConformanceTest& test : qor_core::conformance_entries()) {
    if (test_name_matches(filter, test.name)) selected.push_back(std::move(test));
  }
  bool mounted = false;
  std::set<std::string> names;
  for (qor_core::ConformanceTest& test : selected) {
    json row = {{"kind", kind_of(test)},  {"ms", 0},
                {"name", test.name},      {"proves", test.proves},
                {"shots", json::array()}, {"verdict", "pass"}};
    // The first test of a name runs as usual; each later one gets a failed row without being run.
    if (!names.insert(test.name).second) {
      row["verdict"] = "fail";
      row["message"] =
          fmt::format("two #[qor::test] functions are named {}; rename one", test.name);
      run->tests.push_back(std::move(row));
      continue;
    }
    if (!test.headless) mounted = true;
    // The measured time takes in the skip check, the test and the failure screenshot. A row
    // skipped for its requirements keeps the 0 set above.
    const auto start = std::chrono::steady_clock::now();
    if (std::optional<std::string> reason = skip_reason(test)) {
      row["verdict"] = "skip";
      row["reason"] = *reason;
      run->tests.push_back(std::move(row));
      continue;
    }
    // Fresh lists for every test, shared with the driver, so what was gathered survives when a
    // time-out drops the test's coroutine.
    auto lists = std::make_shared<CaseLists>();
    const TestDriver driver(lists);
    const std::optional<double> time_out = chosen_time_out(test, case_timeout_secs);
    // Test and driver are passed as copies, since both are needed again below.
    DriverResult result = co_await with_time_out(qor::boxed(run_test_case(test, driver)), time_out);

    // Asked after the test, because a placeholder shows up only once the page has been drawn. It
    // replaces a pass as well as a failure with a skip.
    if (std::optional<std::string> kind = missing_renderer(test)) {
      row["verdict"] = "skip";
      row["reason"] = fmt::format("no {} renderer on this toolkit", *kind);
      row["ms"] = run_elapsed_ms(start);
      run->tests.push_back(std::move(row));
      continue;
    }
    const bool failed = !result;
    if (failed) {
      row["verdict"] = "fail";
      row["message"] = result.error();
      // The result is ignored on purpose: a capture that fails must not change the verdict or the
      // message. The test's time-out no longer covers this wait, only the action's own budget.
      if (shots != ScreenshotPolicy::Never) co_await driver(action::screenshot("failed"));
    }
    row["ms"] = run_elapsed_ms(start);
    if (!lists->native_unread.empty()) {
      row["native_unread"] = without_repeats(std::move(lists->native_unread));
    }
    // Shots are gathered whatever the policy; it decides here which ones are reported. Under
    // OnFailure the shots of a passed test are dropped.
    if (shots == ScreenshotPolicy::Always || (shots == ScreenshotPolicy::OnFailure && failed)) {
      for (auto& [name, png] : lists->shots) {
        row["shots"].push_back(name);
        // The row lists only names, while the picture goes into the run's own list with the test's
        // name, which ties the two together.
        run->shots.push_back(
            json{{"name", name},
                 {"png_base64", qor_script_protocol::base64_encode(std::string_view(
                                    reinterpret_cast<const char*>(png.data()), png.size()))},
                 {"test", test.name}});
      }
    }
    run->tests.push_back(std::move(row));
  }
  // A run that met only headless tests has no record to end.
  if (mounted) qor_core::end_conformance_record();
  qor_core::set_conformance_capture(false);
  // Must stay last: once done is set, the next run_tests_report moves the rows and shots out.
  run->done = true;
  co_return qor::Unit{};
}

qor_script_protocol::Response list_registered_tests() {
  // An invalid registry is answered as a final failure, not a retryable one, so callers do not
  // keep asking.
  if (std::optional<std::string> invalid = qor_core::conformance_tests()) {
    return failure_reply(*invalid, false);
  }
  json listing = json::array();
  for (const qor_core::ConformanceTest& test : qor_core::conformance_entries()) {
    json requires_caps = json::array();
    for (qor_core::Cap cap : test.required_caps)
      requires_caps.push_back(std::string(qor_core::cap_name(cap)));
    listing.push_back(json{{"kind", kind_of(test)},
                           {"name", test.name},
                           {"proves", test.proves},
                           {"requires", std::move(requires_caps)}});
  }
  return success_with_data(std::move(listing));
}

// One call does one of three things, depending on the slot: start a run, say that it is still
// going, or hand over the report. The filter, shots and time-out count only for the call that
// starts a run; the later calls for that run ignore them.
qor_script_protocol::Response run_tests_report(AutomationHost& host,
                                               const std::vector<std::string>& filter,
                                               ScreenshotPolicy shots,
                                               std::optional<double> case_timeout_secs) {
  if (std::optional<std::string> invalid = qor_core::conformance_tests()) {
    return failure_reply(*invalid, false);
  }
  // This copy keeps the run alive for the report after the slot is emptied below.
  std::shared_ptr<TestRun> run = run_slot.get().run;
  if (run) {
    if (!run->done) return failure_reply("tests running", true);
    run_slot.get().run.reset();
    json report = report_json(*run);
    return success_with_data(std::move(report));
  }
  run = std::make_shared<TestRun>();
  // Read at the start, so the task needs no reference to this host.
  run->caps = capability_table(host);
  // The slot is filled and capture switched on before the task is spawned, because its first poll
  // happens inside that call. A run that finishes there switches capture off again; in the other
  // order it would stay on.
  run_slot.get().run = run;
  qor_core::set_conformance_capture(true);
  // Polled once at once: a run that never waits is done before this reply.
  qor_core::spawn_presentation_task(
      qor::boxed(run_registered_tests(filter, shots, case_timeout_secs, std::move(run))));
  // Given even if the run has already finished; the report then comes with the next call.
  return failure_reply("tests running", true);
}

// A weak pointer, so watching a run does not prolong it. It is empty when the slot holds no run
// and expires once the last owner lets go.
std::weak_ptr<TestRun> current_test_run() {
  const RunSlot* slot = run_slot.peek();
  return slot != nullptr ? slot->run : std::weak_ptr<TestRun>();
}

}  // namespace qor_script
