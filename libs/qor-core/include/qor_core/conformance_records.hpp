#pragma once
// The records of in-process conformance tests: what a registration fills in, and the state of
// the test that is running.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/async.hpp"
#include "qor/function.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/piece.hpp"

namespace qor_core {

// What automation hands a test body; defined by the automation side.
struct ConformanceRunContext;

struct ConformanceRequirement {
  std::string label;
  qor::SharedFn<SupportLevel()> probe;
};

using ConformanceBody =
    qor::SharedFn<qor::BoxedFuture<bool>(std::shared_ptr<ConformanceRunContext>)>;
// Makes the piece tree the test host shows while the test runs.
using ConformanceView = qor::SharedFn<AnyPiece()>;

struct ConformanceTest {
  std::string name;
  // Named support probes; a probe answering unsupported skips the test.
  std::vector<ConformanceRequirement> requirements;
  ConformanceBody body;  // empty: the test has no body
  ConformanceView view;  // empty: the host shows nothing for the test
  // What the run reads besides: the test's own time-out in seconds, what it demonstrates
  // ("kind:" and a piece kind ties it to that kind's renderer), the capabilities it needs,
  // screenshots taken once its view has settled, and whether it runs without the test host.
  std::optional<double> timeout_secs;
  std::vector<std::string> proves;
  std::vector<Cap> required_caps;
  std::vector<std::string> proof_shots;
  bool headless = false;
};

// A function that fills a test record, and its path ("module::sub::name").
struct ConformanceRegistration {
  void (*fill)(ConformanceTest& test) = nullptr;
  std::string_view path;
};

struct ConformanceState {
  std::vector<ConformanceRegistration> registrations;  // run-time ones
  std::optional<ConformanceTest> current;
  std::optional<std::string> last_failure;
  // The text of a panic the test host contained while building the current test's view.
  std::optional<std::string> page_panic;
  qor::SharedFn<void()> test_host;
  std::optional<std::vector<std::string>> captured_urls;  // absent: capture off
  std::optional<std::vector<std::string>> captured_items;
};

}  // namespace qor_core
