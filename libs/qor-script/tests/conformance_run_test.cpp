// In-process test runs and their driver, on a headless tree whose steps go to a scripted host:
// the listing and the report, the name filter, duplicates, skips, time-outs, panics, retried
// actions, the native cross-check, screenshots by policy, and a large run that leaves nothing
// behind. Time moves only when the manual loop is advanced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "conformance/driver_impl.hpp"
#include "conformance/one_shot_timer.hpp"
#include "conformance/test_run.hpp"
#include "executor/executor.hpp"
#include "executor/screenshot_state.hpp"
#include "qor_core/conformance.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/test_host.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_script/test_driver.hpp"
#include "qor_testing/fake_automation_host.hpp"
#include "qor_testing/headless_app.hpp"

namespace conformance_run_test {
namespace {

namespace s = qor_script_protocol::step;
using nlohmann::json;
using qor_core::ConformanceRunContext;
using qor_core::ConformanceTest;
using qor_script::DriverResult;
using qor_script::Response;
namespace action = qor_script::action;

using Context = std::shared_ptr<ConformanceRunContext>;

// ---- Bodies: named coroutines, one behaviour each.

int body_runs = 0;

// The counter tells a body that ran and passed from a test that was skipped or failed beforehand.
qor::Async<bool> counting_body(Context) {
  ++body_runs;
  co_return true;
}

// Never finishes.
class Never final : public qor::LocalFuture<bool> {
 public:
  // Always pending, and the waker is ignored, so nothing will ever resume the waiting body. Only a
  // time-out or the end of its run gets rid of it.
  qor::Poll<bool> poll(const qor::Waker&) override { return std::nullopt; }
};
qor::Async<bool> hung_body(Context) { co_return co_await qor::BoxedFuture<bool>(new Never); }

// The co_return is never reached, but it makes this a coroutine. Without it the exception would
// leave the call itself instead of surfacing while the body is run.
qor::Async<bool> throwing_body(Context) {
  throw std::runtime_error("boom");
  co_return true;
}

// Acts, and passes the driver's failure on as the test's.
qor::Async<bool> act(Context context, qor_script::TestAction step) {
  // `context` and `step` are taken by value, so the coroutine's frame keeps them alive across this
  // wait. References could outlive what they point to.
  DriverResult done = co_await context->driver(std::move(step));
  if (!done) co_return qor_script::fail_test(done.error());
  co_return true;
}
qor::Async<bool> tap_x_body(Context context) { return act(std::move(context), action::tap("x")); }
qor::Async<bool> assert_label_body(Context context) {
  return act(std::move(context), action::assert_text("label", "Hi"));
}
// The test fails whatever happens, but the message tells how: "wrong colour" appears only if the
// screenshot taken before it succeeded.
qor::Async<bool> shot_then_fail_body(Context context) {
  DriverResult shot = co_await context->driver(action::screenshot("mid"));
  if (!shot) co_return qor_script::fail_test(shot.error());
  co_return qor_script::fail_test("wrong colour");
}
qor::Async<bool> shot_then_pass_body(Context context) {
  return act(std::move(context), action::screenshot("mid"));
}

template <auto Body>
qor_core::ConformanceBody body_of() {
  // The body is a template argument, so the lambda captures nothing and each use makes its own
  // function.
  return qor::share_fn<qor::BoxedFuture<bool>(Context)>(
      [](Context context) { return qor::boxed(Body(std::move(context))); });
}

// ---- Registrations: each needs its own fill function.

template <int N>
void headless_plain(ConformanceTest& test) {
  // N has no effect inside; it yields a distinct function for each registration. The body stays at
  // ConformanceTest's default.
  test.headless = true;
}
void counting(ConformanceTest& test) {
  test.headless = true;
  test.body = body_of<counting_body>();
}
void needs_search_field(ConformanceTest& test) {
  counting(test);
  // The listing must show both names, while the skip reason names the one the host lacks.
  test.required_caps = {qor_core::Cap::ComboBox, qor_core::Cap::SearchField};
}
void probed_away(ConformanceTest& test) {
  counting(test);
  // A requirement pairs a name with a probe. The name is what the skip reason quotes: "FancyProbe
  // is Unsupported on this toolkit".
  test.requirements = {{"FancyProbe", qor::share_fn<qor_core::SupportLevel()>(
                                          [] { return qor_core::SupportLevel::Unsupported; })}};
}
void hung(ConformanceTest& test) {
  test.headless = true;
  test.body = body_of<hung_body>();
}
void hung_briefly(ConformanceTest& test) {
  hung(test);
  // The test's own limit, which takes precedence over the case time-out given with the run.
  test.timeout_secs = 1;
}
void throwing(ConformanceTest& test) {
  test.headless = true;
  test.body = body_of<throwing_body>();
}
void taps_x(ConformanceTest& test) {
  test.headless = true;
  test.body = body_of<tap_x_body>();
}
void asserts_label(ConformanceTest& test) {
  test.headless = true;
  test.body = body_of<assert_label_body>();
}
void shoots_and_fails(ConformanceTest& test) {
  test.headless = true;
  test.body = body_of<shot_then_fail_body>();
}
void shoots_and_passes(ConformanceTest& test) {
  test.headless = true;
  test.body = body_of<shot_then_pass_body>();
}
void mounted(ConformanceTest& test) {
  // `headless` is not set, so the test is listed as "gui" and needs a test host to show it.
  test.proves = {"kind:qor.label"};
  test.body = body_of<counting_body>();
}
// The "kind:" entry is what links the test to a renderer: when the host reports a placeholder for
// qor.canvas, the test is skipped.
void mounted_canvas(ConformanceTest& test) { test.proves = {"draws", "kind:qor.canvas"}; }

// ---- Views the test host mounts: each notes its node, and its owner's end.

int views_built = 0;
// Goes up when a view's owner is disposed, so comparing it with the views built shows whether one
// was left behind.
int views_ended = 0;
// Keeps the id after the node is gone, so an id here does not mean that the view is still mounted;
// view_in_tree asks the tree.
std::optional<qor_core::NodeId> last_view;

qor_core::NodeId add_view_node(qor_core::NodeId parent) {
  const qor_core::NodeId node = qor_core::add_layout_node(
      parent, std::make_shared<const qor_core::FirstChildLayout>(), qor_core::LayoutHints{}, 0);
  // The clean-up belongs to the owner current during the build. It is registered as soon as the
  // node exists, so a view that panics later in its build is still counted when torn down.
  qor_reactive::on_cleanup([] { ++views_ended; });
  return node;
}
struct PlainView {
  qor_core::NodeId build(qor_core::NodeId parent) && {
    ++views_built;
    last_view = add_view_node(parent);
    return *last_view;
  }
};
// Half built when it panics: its first node is already in the tree.
struct BrokenView {
  qor_core::NodeId build(qor_core::NodeId parent) && {
    last_view = add_view_node(parent);
    // At this point a node and a clean-up already exist, and whoever mounted the view has to
    // remove both.
    qor::panic("view broke");
  }
};
template <class View>
qor_core::ConformanceView view_of() {
  // A factory, not a finished piece: build consumes the view, so each mount needs a new one.
  return qor::share_fn<qor_core::AnyPiece()>([] { return qor_core::box_piece(View{}); });
}

bool view_in_tree() {
  // The id is tested first because before the first mount there is none to look up.
  return last_view && qor_core::with_tree([](qor_core::Tree& t) {
           return qor_core::TreeStructure(t).contains(*last_view);
         });
}
// Fails unless the view was mounted before the body started, so the order of mounting and running
// is tested by the verdict.
qor::Async<bool> sees_its_view_body(Context) {
  ++body_runs;
  co_return view_in_tree() ? true : qor_script::fail_test("the view is not mounted");
}

template <int N>
void with_view(ConformanceTest& test) {
  test.view = view_of<PlainView>();
  test.body = body_of<sees_its_view_body>();
}
// The body would pass if it ran, so the failure can come only from building the view, and
// `body_runs` shows whether the body was reached.
void with_broken_view(ConformanceTest& test) {
  test.view = view_of<BrokenView>();
  test.body = body_of<counting_body>();
}

void add(void (*fill)(ConformanceTest&), std::string_view path) {
  // The registration keeps a view of `path`, so the text must outlive it: a literal, or the static
  // strings of add_many.
  qor_core::add_conformance_registration({fill, path});
}

// Steps go straight to the executor on the scripted host, without the bridge, so the fixture
// itself repeats the run step until the report is there.
class TestRuns : public qor_testing::HeadlessApp {
 protected:
  void SetUp() override {
    // The base comes first, as the tree, the owners and the loop belong to it; TearDown undoes the
    // steps in reverse.
    HeadlessApp::SetUp();
    auto fake = std::make_unique<qor_testing::FakeAutomationHost>();
    host = fake.get();
    // Every window captures, so the "failed" screenshot of a failing test is taken at once.
    host->capture = [](qor_core::NodeId) {
      return qor::Expected<qor_core::Bytes>(qor_core::Bytes{0x89, 'P'});
    };
    qor_script::install_automation_host(std::move(fake));
    // The capture state and the counters below live outside the fixture, so they would carry over
    // from one case to the next.
    qor_script::reset_screenshot_capture_state();
    body_runs = 0;
    views_built = 0;
    views_ended = 0;
    last_view.reset();
  }
  void TearDown() override {
    // Uninstalling gives up the fake, so `host` must not be used from here on. It happens while
    // the headless app still exists.
    qor_script::install_automation_host(nullptr);
    HeadlessApp::TearDown();
  }

  // The same step both starts a run and asks for its result. While the tests are running it
  // answers with a retryable failure, and then once with the report.
  Response run_tests(const s::RunTests& step = {}) {
    return qor_script::execute_step(*host, step, 1);
  }
  // Starts a run and polls it as the bridge would, every 100 ms, for at most `budget_ms`.
  json report(const s::RunTests& step = {}, std::uint64_t budget_ms = 1000) {
    // The first reply must be "tests running" even if there is nothing to run, since the work is
    // done by the loop and not within the call.
    Response reply = run_tests(step);
    EXPECT_EQ(reply.error, "tests running");
    EXPECT_TRUE(reply.retryable);
    // Each round runs what is ready, asks, and only then moves the clock. A budget of 1000 ms
    // therefore asks 11 times, at 0, 100 and so on up to 1000.
    for (std::uint64_t waited = 0; waited <= budget_ms; waited += 100) {
      loop.run_until_idle();
      reply = run_tests(step);
      if (reply.ok) return *reply.data;
      EXPECT_EQ(reply.error, "tests running");
      loop.advance(100);
    }
    ADD_FAILURE() << "the run did not end within " << budget_ms << " ms";
    return nullptr;
  }
  // The one row of a report.
  json only_row(const s::RunTests& step = {}, std::uint64_t budget_ms = 1000) {
    const json got = report(step, budget_ms);
    EXPECT_EQ(got["tests"].size(), 1U) << got.dump();
    // An empty value is returned when the count is wrong, so a bad report shows up as failed
    // expectations and not as an index out of range.
    return got["tests"].size() == 1 ? got["tests"][0] : json();
  }

  // Mounts the test host under the window root, in an owner of its own; `content` is what it
  // shows without a test.
  qor_core::NodeId mount_test_host(qor_core::TestHost::Content content = nullptr) {
    // A child of the root owner, so that a case can dispose of the host alone, as if the app had
    // removed it, while the rest of the tree lives on.
    host_owner = qor_reactive::with_owner(qor_reactive::root_owner(),
                                          [] { return qor_reactive::create_child_owner(); });
    const qor_core::NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    return qor_reactive::with_owner(host_owner, [&] {
      return qor_core::build_piece(qor_core::TestHost(std::move(content)), root);
    });
  }
  static std::size_t children_of(qor_core::NodeId node) {
    return qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeStructure(t).child_count(node); });
  }

  qor_testing::FakeAutomationHost* host = nullptr;
  qor_reactive::OwnerKey host_owner;
};

// Capabilities are reported even when no test is registered: "N" where the case left the host's
// default, "E" for support with limits and "-" for none.
TEST_F(TestRuns, AnEmptyTableListsNothingAndReportsEveryCapability) {
  EXPECT_EQ(qor_script::execute_step(*host, s::Tests{}, 1),
            qor_script::success_with_data(json::array()));
  host->support[qor_core::Cap::Lottie] = qor_core::SupportLevel::Unsupported;
  host->support[qor_core::Cap::Toolbar] = qor_core::SupportLevel::SupportedWithLimits;
  const json got = report();
  EXPECT_EQ(got["tests"], json::array());
  EXPECT_EQ(got["shots"], json::array());
  // The exact size makes this line change together with the list of capabilities.
  ASSERT_EQ(got["caps"].size(), 90U);
  EXPECT_EQ(got["caps"]["Lottie"], "-");
  EXPECT_EQ(got["caps"]["Toolbar"], "E");
  EXPECT_EQ(got["caps"]["SearchField"], "N");
  std::vector<std::string> names;
  for (const auto& [name, letter] : got["caps"].items()) names.push_back(name);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  std::string line;
  qor_script_protocol::write_response_json(qor_script::success_with_data(got), line);
  // With "data" in the line, the two positions agree only if "caps" is its first member and the
  // first capability name begins with A.
  EXPECT_EQ(line.find(R"("data":{"caps":{"A)"), line.find("\"data\"")) << line;

  // Delivered once; the next call starts a fresh run.
  EXPECT_EQ(run_tests().error, "tests running");
  loop.run_until_idle();
  EXPECT_TRUE(run_tests().ok);
}

// The name is the last part of the path with underscores turned into hyphens, so
// "suite::needs_search_field" is listed as "needs-search-field". The rows come sorted by name, not
// in the order of registration.
TEST_F(TestRuns, TheListingGivesKindsProofsAndRequiredCapabilities) {
  add(&needs_search_field, "suite::needs_search_field");
  add(&mounted, "suite::mounted");
  const Response listed = qor_script::execute_step(*host, s::Tests{}, 1);
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(
      *listed.data,
      json::parse(R"([{"kind":"gui","name":"mounted","proves":["kind:qor.label"],"requires":[]},
                            {"kind":"headless","name":"needs-search-field","proves":[],
                             "requires":["ComboBox","SearchField"]}])"));
}

// A pattern has to cover the whole name, and a star may stand for nothing, so "a*z" takes "az" but
// not "xaz". "a*a" refuses "a", because one letter cannot serve both ends. An empty filter lets
// every name through, and otherwise one matching pattern is enough.
TEST_F(TestRuns, TheFilterMatchesWholeNamesWithStars) {
  struct Case {
    std::vector<std::string> filter;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {{}, "anything", true}, {{"*"}, "anything", true},  {{"a*z"}, "abz", true},
      {{"a*z"}, "az", true},  {{"a*z"}, "abc", false},    {{"a*z"}, "xaz", false},
      {{"a*z"}, "azz", true}, {{"a*b*c"}, "a_b_c", true}, {{"a*b*c"}, "a_c_b", false},
      {{"ab"}, "abc", false}, {{"abc"}, "abc", true},     {{"*bc"}, "abc", true},
      {{"a**"}, "abc", true}, {{"x", "a*"}, "abc", true}, {{"*b*"}, "ac", false},
      {{"a*a"}, "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor_script::test_name_matches(c.filter, c.name), c.matches)
        << c.name << " against " << json(c.filter).dump();
  }

  // Registered out of order, so the result below checks the sorting as well as the choice.
  add(&headless_plain<1>, "f::abz");
  add(&headless_plain<2>, "f::abc");
  add(&headless_plain<3>, "f::xaz");
  add(&headless_plain<4>, "f::az");
  s::RunTests step;
  step.filter = {"a*z"};
  const json got = report(step);
  std::vector<std::string> ran;
  for (const json& row : got["tests"]) ran.push_back(row["name"]);
  EXPECT_EQ(ran, (std::vector<std::string>{"abz", "az"}));
}

// Sorted by name, the rows are needs-search, probed and the two twins, the one that ran before the
// rejected one. `ms` is 0 because the manual clock never moves during this run.
TEST_F(TestRuns, RowsForPassingDuplicateAndSkippedTests) {
  add(&counting, "one::twin");
  add(&headless_plain<5>, "two::twin");
  add(&needs_search_field, "suite::needs_search");
  add(&probed_away, "suite::probed");
  host->support[qor_core::Cap::SearchField] = qor_core::SupportLevel::Unsupported;
  const json got = report();
  ASSERT_EQ(got["tests"].size(), 4U);
  EXPECT_EQ(got["tests"][0], json::parse(R"({"kind":"headless","ms":0,"name":"needs-search",
      "proves":[],"reason":"Cap::SearchField is Unsupported on this toolkit","shots":[],
      "verdict":"skip"})"));
  EXPECT_EQ(got["tests"][1]["reason"], "FancyProbe is Unsupported on this toolkit");
  EXPECT_EQ(got["tests"][2]["verdict"], "pass");
  EXPECT_FALSE(got["tests"][2].contains("message"));
  EXPECT_EQ(got["tests"][3], json::parse(R"({"kind":"headless","ms":0,"name":"twin",
      "message":"two #[qor::test] functions are named twin; rename one","proves":[],"shots":[],
      "verdict":"fail"})"));
  EXPECT_EQ(body_runs, 1) << "only the first twin runs; skipped bodies never do";
}

TEST_F(TestRuns, AHungTestTimesOutAfterThirtySeconds) {
  add(&hung, "suite::hung");
  // The default limit is 30 s, and the 31 s allowed here are manual time that passes without real
  // waiting.
  const json row = only_row({}, 31000);
  EXPECT_EQ(row["verdict"], "fail");
  EXPECT_EQ(row["message"], "timed out after 30 s");
}

TEST_F(TestRuns, TheCaseTimeOutGivesWayToTheTestsOwnAndZeroDisablesBoth) {
  add(&hung_briefly, "suite::hung_briefly");
  s::RunTests step;
  step.case_timeout_secs = 2.5;
  // The test's own 1 s wins over the run's 2.5 s. If it did not, the run would still be going
  // after the 1500 ms allowed here and the report would not arrive.
  EXPECT_EQ(only_row(step, 1500)["message"], "timed out after 1 s");

  // Zero must switch off the test's own limit of 1 s too: after 120 s of manual time the run is
  // still going. It is left unfinished when the case ends.
  step.case_timeout_secs = 0;
  EXPECT_EQ(run_tests(step).error, "tests running");
  loop.advance(120000);
  EXPECT_EQ(run_tests(step).error, "tests running") << "no time-out ends it";
}

// The exception is caught per test: it becomes that row's message, with "panicked: " before its
// text, and the next test still runs.
TEST_F(TestRuns, APanickingBodyFailsItsTestOnly) {
  add(&throwing, "suite::a_throwing");
  add(&counting, "suite::b_counting");
  const json got = report();
  EXPECT_EQ(got["tests"][0]["message"], "panicked: boom");
  EXPECT_EQ(got["tests"][1]["verdict"], "pass");
}

TEST_F(TestRuns, ARetryableActionIsRetriedForFiveSecondsThenFailsWithItsLabel) {
  add(&taps_x, "suite::taps_x");
  qor_testing::FakeAutomationHost once;
  // Measures on a separate host how many look-ups one attempt makes, so the count below does not
  // depend on how the tap searches.
  qor_script::execute_step(once, s::Tap{"x"}, 1);
  const json row = only_row({}, 6000);
  EXPECT_EQ(row["message"], "tap x: no element \"x\"");
  // Attempts fall at 0, 100 and so on up to 5000 ms, which is 5000 / 100 + 1 = 51.
  EXPECT_EQ(host->finds, 51 * once.finds) << "every 100 ms for 5 s, and once at the start";
}

// The item appears during the third look-up, well within the five seconds of retries, so the
// earlier failures must leave no trace in the verdict.
TEST_F(TestRuns, ARetryableActionThatComesRightPasses) {
  add(&taps_x, "suite::taps_x");
  int finds = 0;
  host->on_find = [&](std::string_view) {
    if (++finds == 3) host->add("x");
  };
  EXPECT_EQ(only_row()["verdict"], "pass");
}

// The tree already holds "Hi", so assert_text passes by itself. The failure has to come from the
// native check that follows it, which is retried for five seconds, hence the budget of 6000 ms.
TEST_F(TestRuns, AnAssertedTextIsCheckedOnTheNativeWidgetToo) {
  add(&asserts_label, "suite::asserts_label");
  qor_testing::FakeNode& label = host->add("label");
  label.snapshot->text = "Hi";
  label.native = qor_core::NativeInspection{};
  label.native->native_checks = true;
  label.native->text = "Ho";
  const json row = only_row({}, 6000);
  EXPECT_EQ(row["verdict"], "fail");
  // rfind with position 0 tests for a prefix; the details after the label are left open.
  EXPECT_EQ(row["message"].get<std::string>().rfind("assert_native label: ", 0), 0U) << row;

  label.native->text = "Hi";
  EXPECT_EQ(only_row()["verdict"], "pass");
}

// Without a policy in the step, a failing test keeps its own shot and gains one called "failed",
// while a passing test keeps none. With Always, the passing test's shot is added, which makes
// three. With Never, even the failure leaves no image.
TEST_F(TestRuns, ScreenshotsReachTheReportByPolicy) {
  add(&shoots_and_fails, "suite::a_fails");
  add(&shoots_and_passes, "suite::b_passes");
  host->capture = [](qor_core::NodeId) {
    return qor::Expected<qor_core::Bytes>(qor_core::Bytes{0x89, 'P'});
  };

  json got = report();
  EXPECT_EQ(got["tests"][0]["shots"], json::parse(R"(["mid","failed"])"));
  EXPECT_EQ(got["tests"][0]["message"], "wrong colour");
  EXPECT_EQ(got["tests"][1]["shots"], json::array()) << "a passing test keeps none";
  ASSERT_EQ(got["shots"].size(), 2U);
  // The two bytes 0x89 0x50 ('P') give "iVA=" in Base64, so the capture arrives unchanged.
  EXPECT_EQ(got["shots"][0], json::parse(R"({"name":"mid","png_base64":"iVA=","test":"a-fails"})"));

  s::RunTests step;
  step.shots = qor_script_protocol::ScreenshotPolicy::Always;
  got = report(step);
  EXPECT_EQ(got["tests"][1]["shots"], json::parse(R"(["mid"])"));
  EXPECT_EQ(got["shots"].size(), 3U);

  step.shots = qor_script_protocol::ScreenshotPolicy::Never;
  got = report(step);
  EXPECT_EQ(got["shots"], json::array());
  EXPECT_EQ(got["tests"][0]["shots"], json::array());
}

TEST_F(TestRuns, MountedTestsNeedTheTestHostAndSkipWithoutTheirRenderer) {
  add(&mounted, "suite::a_mounted");
  add(&mounted_canvas, "suite::b_canvas");
  json got = report();
  // A missing host is a failure and not a skip, so a wrongly built app cannot look as if it had
  // passed.
  EXPECT_EQ(got["tests"][0]["message"],
            "the app shows no test host: root its test build in `qor::test_host(..)` "
            "(docs/testing.md)");

  std::vector<std::string> shown;
  qor_core::set_test_host(qor::share_fn<void()>([&] { shown.push_back("host"); }));
  host->placeholders = {"qor.canvas"};
  got = report();
  EXPECT_EQ(got["tests"][0]["verdict"], "pass");
  EXPECT_EQ(got["tests"][1]["verdict"], "skip");
  EXPECT_EQ(got["tests"][1]["reason"], "no qor.canvas renderer on this toolkit");
  EXPECT_EQ(shown.size(), 3U) << "each test shown, and the host reset once after the run";
  // Still 1 after two runs: the first run had no host and so never reached the body.
  EXPECT_EQ(body_runs, 1);
}

// The host mounts each test's view in place of its own content, and shows the content again
// after the run; nothing of a view outlives its test.
TEST_F(TestRuns, TheTestHostMountsEachViewAndGivesItsPlaceBack) {
  add(&with_view<1>, "suite::a_view");
  add(&with_view<2>, "suite::b_view");
  int content_built = 0;
  // The content uses PlainView as well, so it takes part in the counts of views built and ended.
  const qor_core::NodeId hosted = mount_test_host(qor::share_fn<qor_core::AnyPiece()>([&] {
    ++content_built;
    return qor_core::box_piece(PlainView{});
  }));
  ASSERT_EQ(content_built, 1);
  // Leaves the first mount of the content out of the builds. `views_ended` needs no reset, since
  // nothing has been torn down yet.
  views_built = 0;
  // Taken while the content is mounted. The run ends with the content mounted again, so an equal
  // count means that the owners of both test views are gone.
  const std::size_t owners_before = qor_reactive::runtime_info().live_owners;

  const json got = report();
  ASSERT_EQ(got["tests"].size(), 2U);
  for (const json& row : got["tests"]) EXPECT_EQ(row["verdict"], "pass") << row.dump();
  EXPECT_EQ(body_runs, 2) << "each body saw its own view mounted";
  EXPECT_EQ(views_built, 3) << "each test's view, then the content once more after the run";
  EXPECT_EQ(content_built, 2);
  // One for the content that gave way to the first test, and one for each of the two test views.
  // The content mounted again afterwards is still alive and becomes the fourth when the host is
  // disposed of.
  EXPECT_EQ(views_ended, 3) << "the content and each test's view were torn down";
  EXPECT_EQ(children_of(hosted), 1U);
  EXPECT_EQ(qor_reactive::runtime_info().live_owners, owners_before);

  // The host leaves with its owner, and the next run finds none.
  qor_reactive::dispose_owner(host_owner);
  EXPECT_EQ(views_ended, 4);
  EXPECT_EQ(report()["tests"][0]["message"],
            "the app shows no test host: root its test build in `qor::test_host(..)` "
            "(docs/testing.md)");
}

TEST_F(TestRuns, AViewThatPanicsFailsItsTestAndLeavesTheHostEmpty) {
  add(&with_broken_view, "suite::a_broken");
  add(&with_view<1>, "suite::b_fine");
  // Without content of its own the host is empty between tests, so a node left by the broken view
  // would show in the child count.
  const qor_core::NodeId hosted = mount_test_host();
  const std::size_t owners_before = qor_reactive::runtime_info().live_owners;
  const json got = report();
  ASSERT_EQ(got["tests"].size(), 2U);
  EXPECT_EQ(got["tests"][0]["verdict"], "fail");
  EXPECT_EQ(got["tests"][0]["message"], "the page panicked: view broke");
  EXPECT_EQ(got["tests"][1]["verdict"], "pass") << got["tests"][1].dump();
  // The single body run belongs to the second test, which also shows that a broken view does not
  // spoil the mounts after it.
  EXPECT_EQ(body_runs, 1) << "the broken test's body never ran";
  EXPECT_EQ(views_ended, 2) << "the half-built view was torn down too";
  EXPECT_EQ(children_of(hosted), 0U);
  EXPECT_EQ(qor_reactive::runtime_info().live_owners, owners_before);
  // The panic is kept for someone to take. If the run left it there, it could be blamed on a later
  // page.
  EXPECT_EQ(qor_core::take_page_panic(), std::nullopt) << "taken by the run";
}

TEST_F(TestRuns, URLsAreCapturedOnlyWhileARunIsActive) {
  add(&hung_briefly, "suite::hung_briefly");
  run_tests();
  EXPECT_TRUE(qor_core::capture_opened_url("https://a.example/"));
  // Passes the test's limit of 1 s, so the run is over and has given up capturing by the next
  // call.
  loop.advance(1100);
  EXPECT_TRUE(run_tests().ok);
  EXPECT_FALSE(qor_core::capture_opened_url("https://a.example/"));
}

// 200 tests, 50 of which never finish: 200 rows, and nothing of the run is left afterwards.
template <int N>
void many_fill(ConformanceTest& test) {
  // Every other test is mounted in the test host.
  test.headless = N % 2 == 1;
  // Even numbers are mounted, which gives 100 views. Multiples of four never finish, which gives
  // 50 hung tests, each of them with a mounted view.
  if (!test.headless) test.view = view_of<PlainView>();
  test.body = N % 4 == 0 ? body_of<hung_body>() : body_of<counting_body>();
}
template <int... N>
void add_many(std::integer_sequence<int, N...>) {
  // Static because the registrations view these strings after this function has returned. Growing
  // the vector would move them, and short strings hold their characters inside the object, so the
  // views would then dangle.
  static std::vector<std::string> paths;
  paths.clear();
  paths.reserve(sizeof...(N));  // the registrations keep views of these
  // Adding 1000 gives each number four digits, so sorting by name is the same as sorting by
  // number.
  for (int n : {N...}) paths.push_back("many::t_" + std::to_string(1000 + n));
  (add(&many_fill<N>, paths[N]), ...);
}

TEST_F(TestRuns, ALargeRunWithHungTestsEndsCleanly) {
  add_many(std::make_integer_sequence<int, 200>{});
  const qor_core::NodeId hosted = mount_test_host();
  const std::size_t owners_before = qor_reactive::runtime_info().live_owners;
  s::RunTests step;
  step.case_timeout_secs = 0.05;
  Response reply = run_tests(step);
  // A weak pointer, so that this check does not itself keep the run alive.
  const std::weak_ptr<qor_script::TestRun> run = qor_script::current_test_run();
  ASSERT_FALSE(run.expired());
  // The hung tests need 50 × 50 ms = 2500 ms; 60 × 50 + 100 = 3100 ms leaves some room.
  loop.advance(60 * 50 + 100);
  reply = run_tests(step);
  ASSERT_TRUE(reply.ok) << reply.error.value_or("");
  const json& rows = (*reply.data)["tests"];
  ASSERT_EQ(rows.size(), 200U);
  int timed_out = 0;
  // Passing rows have no message, so the lookup supplies an empty one instead of throwing.
  for (const json& row : rows) timed_out += row.value("message", "") == "timed out after 0.05 s";
  EXPECT_EQ(timed_out, 50);
  // The report has been handed over. The extra second gives leftover timers and wake-ups a chance
  // to run before the checks that nothing remains.
  loop.advance(1000);
  loop.run_until_idle();
  EXPECT_TRUE(run.expired()) << "the run's task and slot have let it go";
  EXPECT_EQ(loop.pending(), 0U) << "no timer or wake-up is left";
  EXPECT_EQ(views_built, 100);
  EXPECT_EQ(views_ended, 100) << "every mounted view was torn down, the hung ones too";
  EXPECT_EQ(children_of(hosted), 0U) << "no view is left in the host";
  EXPECT_EQ(qor_reactive::runtime_info().live_owners, owners_before) << "no owner is left";
}

// Fractions of a millisecond are dropped, so 0.0019 s becomes 1 ms. Negative values and NaN give
// 0, and from 4294967.295 s upward the result stays at the largest 32-bit value.
TEST(TestDriverParts, DelaysClampToThirtyTwoBitsOfMilliseconds) {
  struct Case {
    double secs;
    std::uint32_t ms;
  };
  const Case cases[] = {{0, 0},
                        {-3, 0},
                        {std::nan(""), 0},
                        {2.5, 2500},
                        {0.0019, 1},
                        {4294967.295, 4294967295u},
                        {1e12, 4294967295u},
                        {std::numeric_limits<double>::infinity(), 4294967295u}};
  for (const Case& c : cases) EXPECT_EQ(qor_script::delay_ms_of(c.secs), c.ms) << c.secs;
}

// The two numbers are milliseconds spent so far, real time first and then the loop's. Reaching
// 5000 in either one ends the retries: 4900 still gives a pause, 5000 gives the final text. A
// reply without an error text is reported as "failed".
TEST(TestDriverParts, EachAttemptIsDoneRetriedOrFinal) {
  const qor_script::TestAction tap = action::tap("x");
  Response failed;  // no error text
  EXPECT_EQ(std::get<std::string>(qor_script::judge_attempt(tap, failed, 0, 0)), "tap x: failed");
  Response retry = qor_script::failure_reply("no element \"x\"", true);
  EXPECT_EQ(std::get<qor_script::RetryPause>(qor_script::judge_attempt(tap, retry, 10, 4900)).ms,
            100U);
  // The same failure with the quick flag now asks for 16 ms; the time limits below apply to it all
  // the same.
  retry.retry_soon = true;
  EXPECT_EQ(std::get<qor_script::RetryPause>(qor_script::judge_attempt(tap, retry, 0, 0)).ms, 16U);
  EXPECT_EQ(std::get<std::string>(qor_script::judge_attempt(tap, retry, 10, 5000)),
            "tap x: no element \"x\"");
  EXPECT_EQ(std::get<std::string>(qor_script::judge_attempt(tap, retry, 5000, 0)),
            "tap x: no element \"x\"")
      << "real time counts as well";
  const Response final_failure = qor_script::failure_reply("refused", false);
  EXPECT_EQ(std::get<std::string>(qor_script::judge_attempt(tap, final_failure, 0, 0)),
            "tap x: refused");
  EXPECT_TRUE(std::holds_alternative<qor::Unit>(
      qor_script::judge_attempt(tap, qor_script::plain_success(), 0, 0)));
}

// The label is what failure messages start with. It names the operation and, in some rows, its
// main arguments, but leaves out the finer settings: collapsing a row is still "expand", and
// leaving is still "hover".
TEST(TestDriverParts, ActionsBecomeStepsUnderTheirLabels) {
  struct Case {
    qor_script::TestAction action;
    const char* label;
    const char* step;  // the step as JSON
  };
  const Case cases[] = {
      {action::expand("tree", "docs", false), "expand tree docs",
       R"({"op":"expand","id":"tree","row":"docs","expanded":false})"},
      {action::screenshot("home"), "shot home",
       R"({"op":"screenshot","name":"home","in_process":true})"},
      {action::hover_leave("h"), "hover h", R"({"op":"hover","id":"h","leave":true})"},
      {action::respond(std::nullopt), "respond", R"({"op":"respond","dismiss":true})"},
      {action::respond(2), "respond", R"({"op":"respond","button":2})"},
      {action::swipe_row("l", 3, 1, qor_script::RowEdge::Trailing), "swipe_row l",
       R"({"op":"swipe_row","id":"l","row":3,"action":1,"edge":"trailing"})"},
      {action::dialog_mode(true), "dialog_mode", R"({"op":"dialog_mode","mode":"scripted"})"},
      {action::key("Enter"), "key Enter", R"({"op":"key","key":"Enter"})"},
      {action::tree_move("t", "r", 2, "p"), "tree_move t r",
       R"({"op":"tree_move","id":"t","row":"r","index":2,"parent":"p"})"},
      {action::assert_native("n", {.text = "a", .checked = true}), "assert_native n",
       R"({"op":"assert_native","id":"n","text":"a","checked":true})"},
      {action::drag("d", {1, 2}, {3, 4}), "drag d",
       R"({"op":"drag","id":"d","from":[1,2],"to":[3,4]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor_script::action_label(c.action), c.label);
    const qor::Expected<qor_script::Step> step = qor_script::action_to_step(c.action);
    ASSERT_TRUE(step) << c.label << ": " << step.error();
    // The expected step is read from JSON by the protocol's own reader, so the row checks that an
    // action means the same as the step a client would send.
    const auto expected = qor_script_protocol::deserialize_step_content(json::parse(c.step));
    ASSERT_TRUE(expected) << c.step;
    EXPECT_EQ(step.value(), expected.value()) << c.label;
  }
  // A value the reader refuses names the action.
  qor_script::TestAction bad = action::select("s", 1);
  // Puts text where the reader wants a number. The action can still be built, and the conversion
  // is where it is refused.
  bad.members["index"] = "first";
  const qor::Expected<qor_script::Step> refused = qor_script::action_to_step(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("select s: ", 0), 0U) << refused.error();
}

}  // namespace
}  // namespace conformance_run_test
