// The in-process tests: their listing, and runs that the driver polls until the report is ready.
#include "conformance/test_run.hpp"
#include "executor/arms.hpp"

namespace qor_script::arms {

Response tests() { return list_registered_tests(); }

// The step's time budget is the bridge's: it bounds how long one request keeps polling.
Response run_tests(AutomationHost& host, const step::RunTests& run) {
  return run_tests_report(host, run.filter, run.shots, run.case_timeout_secs);
}

}  // namespace qor_script::arms
