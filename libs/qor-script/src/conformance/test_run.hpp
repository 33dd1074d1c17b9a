#pragma once
// In-process conformance test runs: the listing, the run started by one "run_tests" and reported
// to a later one, and its parts. Main thread.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/async.hpp"
#include "qor_core/conformance_records.hpp"
#include "qor_script/automation_host.hpp"
#include "qor_script/test_driver.hpp"
#include "qor_script_protocol/response.hpp"
#include "qor_script_protocol/step.hpp"

namespace qor_script {

using qor_script_protocol::ScreenshotPolicy;

// The registered tests as "tests" answers them, or the registry's validation failure.
qor_script_protocol::Response list_registered_tests();

// Starts a run ("tests running", retryable), answers "tests running" while it runs, and the
// report once it is done; the next call after that starts a fresh run. The capabilities are
// those `host` reports; the tests act on this thread's host.
qor_script_protocol::Response run_tests_report(AutomationHost& host,
                                               const std::vector<std::string>& filter,
                                               ScreenshotPolicy shots,
                                               std::optional<double> case_timeout_secs);

// Whether one of the patterns ("*" for any run of characters) matches the whole name; an empty
// filter selects every test.
bool test_name_matches(const std::vector<std::string>& filter, std::string_view name);

// Every capability's name with its support letter: "N", "E" or "-".
nlohmann::json capability_table(AutomationHost& host);

// The run's results so far.
struct TestRun {
  std::vector<nlohmann::json> tests;
  std::vector<nlohmann::json> shots;
  nlohmann::json caps = nlohmann::json::object();
  bool done = false;
};

// The run task: every selected test in name order, each under its time-out.
qor::Async<qor::Unit> run_registered_tests(std::vector<std::string> filter, ScreenshotPolicy shots,
                                           std::optional<double> case_timeout_secs,
                                           std::shared_ptr<TestRun> run);

// One test's setup and body.
qor::Async<DriverResult> run_test_case(qor_core::ConformanceTest test, TestDriver driver);

// Ends with the inner result, "timed out after {} s" once `timeout_secs` have passed since the
// inner future first waited (none: never), or "panicked: {}" when the inner future throws.
qor::BoxedFuture<DriverResult> with_time_out(qor::BoxedFuture<DriverResult> inner,
                                             std::optional<double> timeout_secs);

// The live run of this thread, if any (for tests of the run's life).
std::weak_ptr<TestRun> current_test_run();

}  // namespace qor_script
