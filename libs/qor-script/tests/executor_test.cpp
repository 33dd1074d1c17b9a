// The executor's frame and its query, wait, memory and focus arms against a scripted host, and
// the evidence and reduce-motion members that run_step_now adds.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>

#include "bridge/bridge.hpp"
#include "declared_ids.hpp"
#include "executor/executor.hpp"
#include "qor/thread_slot.hpp"
#include "qor_testing/fake_automation_host.hpp"
#include "qor_testing/scoped_env.hpp"

namespace executor_test {
namespace {

namespace s = qor_script_protocol::step;
using qor_script::Response;
using qor_script::Step;
using qor_testing::FakeAutomationHost;
using qor_testing::FakeNode;

// Renders a reply through the protocol's own writer, so a test that compares the result pins the
// exact text, member order included. Comparing `Response` fields would not notice a change in the
// order or spelling of members.
std::string line_of(const Response& reply) {
  std::string out;
  qor_script_protocol::write_response_json(reply, out);
  return out;
}

// Every test gets its own host, so nodes, log, events and focus changes start afresh and a test
// can compare the whole log. `run` reaches the bare executor. `run_now` goes through
// `run_step_now`, which adds the evidence and `fast_animations` members, so tests of those members
// must use it.
class Executor : public ::testing::Test {
 protected:
  Response run(const Step& step) { return qor_script::execute_step(host, step, 7); }
  Response run_now(const Step& step) { return qor_script::run_step_now(host, step, 7); }

  FakeAutomationHost host;
};

// The id holds a quote, a backslash and a newline because the error must show it escaped: the
// newline comes out as the two characters `\n`, which keeps the message on one line. Each of the
// three operations gives the same retryable error, since the element may still appear.
TEST_F(Executor, AbsentElementsFailRetryablyWithTheIdQuoted) {
  const std::string id = "a\"b\\c\n";
  for (const Step& step :
       {Step{s::WaitFor{id, {}}}, Step{s::Focus{id, {}}}, Step{s::AssertFocused{id, {}}}}) {
    const Response reply = run(step);
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.retryable);
    EXPECT_EQ(reply.error, R"(no element "a\"b\\c\n")") << qor_script_protocol::step_op_name(step);
  }
  // Focus is the step here that could change something. The lookup has to fail before the host is
  // told anything, so not even a drain is logged.
  EXPECT_TRUE(host.focused.empty()) << "an absent node changes nothing";
  EXPECT_TRUE(host.log.empty());
}

TEST_F(Executor, WaitForNeedsAFrameWiderAndHigherThanZero) {
  struct Case {
    std::optional<qor_core::Rect> frame;
    bool visible;
  };
  // Only the size decides. The frame at -5 that is 0.5 wide ends at -4.5, wholly left of the
  // origin, and still counts as visible. A zero or negative width, a zero height and a missing
  // frame all give the same retryable error.
  const Case cases[] = {
      {qor_core::Rect{0, 0, 1, 1}, true},    {qor_core::Rect{-5, -5, 0.5, 300}, true},
      {qor_core::Rect{0, 0, 0, 20}, false},  {qor_core::Rect{0, 0, 20, 0}, false},
      {qor_core::Rect{0, 0, -1, 20}, false}, {std::nullopt, false}};
  for (const Case& c : cases) {
    // The same id is added again on each pass, so the cases rely on the lookup finding the frame
    // set in this pass.
    host.add("item_list").frame = c.frame;
    const Response reply = run(s::WaitFor{"item_list", 2.0});
    if (c.visible) {
      EXPECT_EQ(reply, qor_script::plain_success());
    } else {
      EXPECT_EQ(reply.error, "\"item_list\" has no visible frame");
      EXPECT_TRUE(reply.retryable);
    }
  }
}

// The drain comes first, so the question about transitions is asked after pending work has run. An
// unsettled answer is a retryable failure and not a longer wait inside the step.
TEST_F(Executor, WaitIdleDrainsThenAsksWhetherTransitionsSettled) {
  EXPECT_EQ(run(s::WaitIdle{}), qor_script::plain_success());
  EXPECT_EQ(host.log, (std::vector<std::string>{"drain"}));
  host.settled = false;
  const Response reply = run(s::WaitIdle{});
  EXPECT_EQ(reply.error, "ui transitions still settling");
  EXPECT_TRUE(reply.retryable);
}

TEST_F(Executor, IdCatalogAnswersTheCatalogWithSortedMembers) {
  // Inside `data` the members are in alphabetical order, down to `declarations` before
  // `schema_version`. The reply around it keeps the writer's own order, with `ok` first.
  const std::string expected =
      R"({"ok":true,"retryable":false,"screenshot_unsupported":false,"data":{"declarations":[)"
      R"({"family":"item_list","keyed":false,"locations":["app/items.cpp:12"],"package":"sample-app","version":"0.5.0"},)"
      R"({"family":"pref_value","keyed":true,"locations":[],"package":"qor-piece-settings","version":"0.6.4"}],)"
      R"("schema_version":1}})";
  EXPECT_EQ(line_of(run(s::IdCatalog{})), expected);
  EXPECT_EQ(line_of(run(s::IdCatalog{})), expected) << "the same data every time";

  // A failed catalog passes its message through unchanged. Unlike an absent element it is not
  // retryable.
  host.catalog = qor_script::ElementIdCatalogResult::failure("conflicting element ID declaration");
  const Response failed = run(s::IdCatalog{});
  EXPECT_EQ(failed.error, "conflicting element ID declaration");
  EXPECT_FALSE(failed.retryable);
}

TEST_F(Executor, TheProgramsCatalogIsBuiltOnceFromItsDeclarations) {
  // Declare before the first `element_id_catalog()` call: the same object is returned each time,
  // so ids declared after it was built would not be in it.
  qor_script_test::declare_application_ids();
  const qor_script::ElementIdCatalogResult& catalog = qor_script::element_id_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  EXPECT_EQ(&qor_script::element_id_catalog(), &catalog);
  EXPECT_EQ(catalog.value().schema_version, 1U);
  // Looks for one family and does not compare the whole list, so other declarations in the binary
  // do not disturb the test.
  bool found = false;
  for (const auto& entry : catalog.value().declarations) {
    if (entry.family != "item_list") continue;
    found = true;
    EXPECT_FALSE(entry.keyed);
    EXPECT_EQ(entry.package, "sample-app");
    EXPECT_EQ(entry.version, "0.5.0");
  }
  EXPECT_TRUE(found);
}

TEST_F(Executor, IdMountedListsTheTreesFamilies) {
  // With nothing mounted, `data` is an empty array and is not left out.
  EXPECT_EQ(line_of(run(s::IdMounted{})),
            R"({"ok":true,"retryable":false,"screenshot_unsupported":false,"data":[]})");
  host.families = {"item_list", "pref_value"};
  EXPECT_EQ(run(s::IdMounted{}).data, nlohmann::json({"item_list", "pref_value"}));
}

// A double colon belongs to the family and a single one ends it. In `qor::row:k:l` the scan passes
// the `::`, stops at the colon after `row`, and drops `k:l` whole. An empty key, as in `a:`, still
// leaves its family.
TEST(ElementIdFamily, IsTheTextBeforeTheFirstSingleColon) {
  const std::pair<std::string, std::string> cases[] = {{"item_list", "item_list"},
                                                       {"pref_value:dark%20mode", "pref_value"},
                                                       {"qor::search", "qor::search"},
                                                       {"qor::row:k:l", "qor::row"},
                                                       {"a:", "a"},
                                                       {"", ""}};
  for (const auto& [id, family] : cases) EXPECT_EQ(qor_script::element_id_family(id), family) << id;
}

TEST_F(Executor, MemoryUsageAsksTheProbeAndMemoryWatchNeedsAConnection) {
  host.memory_reply = [] { return qor_script::failure_reply("memory above the limit", false); };
  EXPECT_EQ(run(s::MemoryUsage{qor_script_protocol::MemorySize{1000}}).error,
            "memory above the limit");
  run(s::MemoryUsage{});
  // A step without a limit must reach the probe as no value. Passing 0 instead would be a limit of
  // its own.
  EXPECT_EQ(host.memory_limits, (std::vector<std::optional<std::uint64_t>>{1000, std::nullopt}));

  // Here the step runs without a connection, so repeating it the same way cannot succeed and the
  // failure is not retryable.
  const Response watch = run_now(s::MemoryWatch{100});
  EXPECT_EQ(watch.error, "memory_watch requires a transport connection");
  EXPECT_FALSE(watch.retryable);
}

// A pause of 30 returns without sleeping, and the empty log shows that neither step drains the
// host.
TEST_F(Executor, PauseAndExpectExitAnswerAtOnce) {
  EXPECT_EQ(run(s::Pause{30}), qor_script::plain_success());
  EXPECT_EQ(run(s::ExpectExit{5.0}), qor_script::plain_success());
  EXPECT_TRUE(host.log.empty());
}

TEST_F(Executor, FocusTakesOrClearsFocusThenDrains) {
  const qor_core::NodeId node = host.add("qor::search").id;
  // Leaving the flag out means taking focus, and only an explicit false clears it. Each change is
  // followed by its own drain, so its effects are processed before the reply.
  EXPECT_EQ(run(s::Focus{"qor::search", std::nullopt}), qor_script::plain_success());
  EXPECT_EQ(run(s::Focus{"qor::search", false}), qor_script::plain_success());
  EXPECT_EQ(host.focused,
            (std::vector<std::pair<qor_core::NodeId, bool>>{{node, true}, {node, false}}));
  EXPECT_EQ(host.log, (std::vector<std::string>{"focus", "drain", "unfocus", "drain"}));
}

TEST_F(Executor, AssertFocusedComparesTheSnapshotsFlag) {
  FakeNode& node = host.add("item_list");
  const Response mismatch = run(s::AssertFocused{"item_list", std::nullopt});
  EXPECT_EQ(mismatch.error, "\"item_list\": expected focused=true, found focused=false");
  EXPECT_TRUE(mismatch.retryable);
  EXPECT_EQ(run(s::AssertFocused{"item_list", false}), qor_script::plain_success());
  node.snapshot->focused = true;
  EXPECT_EQ(run(s::AssertFocused{"item_list", true}), qor_script::plain_success());
  EXPECT_EQ(run(s::AssertFocused{"item_list", false}).error,
            "\"item_list\": expected focused=false, found focused=true");

  // The node can still be found by its id but no longer yields a snapshot. That gets its own
  // message, distinct from the one for an id that was never found, and stays retryable.
  node.snapshot.reset();
  const Response vanished = run(s::AssertFocused{"item_list", true});
  EXPECT_EQ(vanished.error, "element vanished");
  EXPECT_TRUE(vanished.retryable);
}

TEST_F(Executor, ResolveAndDispatchDeliversTheEventAndDrainsOrDropsIt) {
  const qor_core::NodeId node = host.add("tb_add").id;
  qor_core::TreeEvent event{qor_core::TreeEvent::Clicked{}};
  EXPECT_TRUE(qor_script::resolve_and_dispatch(host, "tb_add", event));
  ASSERT_EQ(host.events.size(), 1U);
  EXPECT_EQ(host.events[0].first, node);
  EXPECT_EQ(host.events[0].second, event);
  EXPECT_EQ(host.log, (std::vector<std::string>{"event", "drain"}));

  // The failed lookup hands back a complete failure reply as the error, which a caller can return
  // as it is.
  const auto missing = qor_script::resolve_and_dispatch(host, "gone", event);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().error, "no element \"gone\"");
  EXPECT_EQ(host.events.size(), 1U) << "the event is dropped";
}

// One default-built step of every operation.
template <std::size_t... Tag>
std::vector<Step> every_operation(std::index_sequence<Tag...>) {
  // Expands to one step per index, from 0 to the count less one, each built from its variant
  // position. A new operation is therefore covered without editing this list, but it must be
  // default-constructible.
  return {Step(std::in_place_index<Tag>)...};
}

TEST_F(Executor, EveryOperationIsAnsweredAndEveryFailureSaysWhy) {
  host.add("");  // the default steps name the empty id
  for (const Step& step :
       every_operation(std::make_index_sequence<qor_script_protocol::kStepOpCount>{})) {
    const std::string_view op = qor_script_protocol::step_op_name(step);
    // A run works on this thread's host and its task system; its own tests cover it.
    if (op == "run_tests") continue;
    const Response reply = run(step);
    // Success and failure are both accepted here. The test only demands that a failure carries a
    // text, and not the one for an unsupported operation.
    if (reply.ok) continue;
    EXPECT_FALSE(reply.error.value_or("").empty()) << op << ": a failure says why";
    EXPECT_EQ(reply.error.value_or("").find("not supported yet"), std::string::npos) << op;
  }
}

TEST_F(Executor, IfPresentOnAnAbsentElementSucceedsOnceSettledWithoutEvidence) {
  s::Tap tap{"item_list"};
  tap.if_present = true;
  const Response absent = run_now(tap);
  EXPECT_TRUE(absent.ok);
  // The catalog declares `item_list`, as the catalog test shows, so the evidence is missing
  // because the element is absent and not because the id is unknown.
  EXPECT_TRUE(absent.id_evidence.empty());
  EXPECT_EQ(absent.fast_animations, false);
  EXPECT_EQ(host.log, (std::vector<std::string>{"drain"})) << "settled first";

  host.settled = false;
  // Absence counts only once the interface has settled. Until then the element might still be on
  // its way, so the step fails and does not report success.
  EXPECT_EQ(run_now(tap).error, "ui transitions still settling");
  host.settled = true;

  host.add("item_list");
  host.events.clear();
  EXPECT_TRUE(run_now(tap).ok);
  EXPECT_EQ(host.events.size(), 2U) << "a present element goes to the arm";
  s::Select select{"item_list", 0, true};
  EXPECT_TRUE(run_now(select).ok);
  // The tap's two events are still in the list, so the selection is the last entry.
  EXPECT_EQ(host.events.back().second, qor_core::TreeEvent(qor_core::TreeEvent::Selected{0}));
}

TEST_F(Executor, SuccessfulStepsOnDeclaredIdsCarryOneEvidenceEntry) {
  host.add("item_list");
  host.add("pref_value:dark%20mode");
  // Differs from the node above only in its raw space. Both resolve, so a step on either succeeds
  // and only the encoding of the key decides about evidence.
  host.add("pref_value:dark mode");
  host.add("undeclared");
  EXPECT_EQ(line_of(run_now(s::WaitFor{"item_list", {}})),
            R"({"id_evidence":[{"family":"item_list","class":"observed"}],"ok":true,)"
            R"("retryable":false,"screenshot_unsupported":false,"fast_animations":false})");
  struct Case {
    Step step;
    std::vector<qor_script_protocol::IdEvidence> evidence;
  };
  using qor_script_protocol::EvidenceClass;
  // Evidence needs a step that succeeded, a declared family and a canonically encoded key. The
  // operation then picks the class: focusing is an interaction, checking focus an assertion. Only
  // the family is reported, so `pref_value:dark%20mode` yields `pref_value`.
  const Case cases[] = {
      {s::Focus{"pref_value:dark%20mode", {}}, {{"pref_value", EvidenceClass::Interaction}}},
      {s::AssertFocused{"item_list", false}, {{"item_list", EvidenceClass::Assertion}}},
      {s::Focus{"pref_value:dark mode", {}}, {}},  // a key that is not canonically encoded
      {s::Focus{"undeclared", {}}, {}},
      {s::WaitFor{"missing", {}}, {}},            // failed
      {s::AssertFocused{"item_list", true}, {}},  // failed
      {s::WaitIdle{}, {}},
      {s::IdCatalog{}, {}},
  };
  for (const Case& c : cases) {
    const Response reply = run_now(c.step);
    EXPECT_EQ(reply.id_evidence, c.evidence) << line_of(reply);
    EXPECT_EQ(reply.fast_animations, false) << "every reply says whether motion is reduced";
  }

  // A broken catalog costs the reply its evidence, while the step itself still succeeds.
  host.catalog = qor_script::ElementIdCatalogResult::failure("conflict");
  const Response without_catalog = run_now(s::WaitFor{"item_list", {}});
  EXPECT_TRUE(without_catalog.ok);
  EXPECT_TRUE(without_catalog.id_evidence.empty()) << "no evidence, and no error either";
}

// The member is filled in whatever the outcome: the first step fails on a missing element, the
// second for want of a connection.
TEST_F(Executor, FastAnimationsFollowsReduceMotionOnFailuresToo) {
  host.reduced_motion = true;
  EXPECT_EQ(run_now(s::WaitFor{"missing", {}}).fast_animations, true);
  EXPECT_EQ(run_now(s::MemoryWatch{0}).fast_animations, true);
  EXPECT_EQ(run_now(s::Screenshot{}).fast_animations, true);
}

TEST(KeyToText, ArgumentsKeepTheirKindAndOtherValuesBecomeTheirJsonText) {
  // Clears the locale variable for this test and then drops the thread's state, so neither the
  // environment nor an earlier test decides which text is looked up.
  qor_testing::ScopedEnv no_locale("QOR_LOCALE", std::nullopt);
  qor::reset_thread_state_for_tests();
  // Strings go in without quotes, while booleans, null, arrays and objects appear as JSON text.
  // The object is given as b, a and comes out as a, b because its keys are sorted.
  const std::pair<nlohmann::json, std::string> cases[] = {
      {{{"build", 42}}, "42"},
      {{{"build", -3}}, "-3"},
      {{{"build", "x7"}}, "x7"},
      {{{"build", true}}, "true"},
      {{{"build", nullptr}}, "null"},
      {{{"build", {1, "a"}}}, "[1,\"a\"]"},
      {{{"build", {{"b", 1}, {"a", 2}}}}, "{\"a\":2,\"b\":1}"},
  };
  for (const auto& [args, shown] : cases) {
    // The argument stands between U+2068 and U+2069, the Unicode marks that isolate its writing
    // direction from the text around it. For 42 the visible part is `Build 42`, but a plain
    // comparison with that would fail.
    EXPECT_EQ(qor_script::key_to_text("qor_about_build", args), "Build \u2068" + shown + "\u2069")
        << args;
  }
  // An unknown key is shown in angle brackets and its arguments are ignored, so a missing message
  // is visible in the output.
  EXPECT_EQ(qor_script::key_to_text("no_such_message", {{"n", 3}}), "⟨no_such_message⟩");
  EXPECT_EQ(qor_script::strip_isolation_marks(
                qor_script::key_to_text("qor_about_build", {{"build", 42}})),
            "Build 42");
  // Drops the state built while the variable was cleared, so later tests on this thread do not
  // inherit it.
  qor::reset_thread_state_for_tests();
}

}  // namespace
}  // namespace executor_test
