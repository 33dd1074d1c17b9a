// The executor against a real tree on the recording backend, through the program's own host.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge/bridge.hpp"
#include "bridge_runner.hpp"
#include "declared_ids.hpp"
#include "executor/executor.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/announcements.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/conformance.hpp"
#include "qor_core/props.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_testing/headless_app.hpp"
#include "qor_testing/scoped_env.hpp"

namespace tree_host_test {
namespace {

namespace s = qor_script_protocol::step;
using qor_core::NodeId;
using qor_core::Tree;
using qor_script_protocol::Response;

// The reply as it is sent, so a comparison also covers the order of the fields and which ones are
// left out.
std::string line_of(const Response& reply) {
  std::string out;
  qor_script_protocol::write_response_json(reply, out);
  return out;
}

// An app without a display whose backend records the calls made to it. Tests put nodes into the
// tree, run steps against them, and then look at the reply, the recorded calls or both.
class TreeHost : public qor_testing::HeadlessApp {
 protected:
  void SetUp() override {
    // Declared before the app is set up, so the ids are known by the time a test gives them to
    // nodes.
    qor_script_test::declare_application_ids();
    HeadlessApp::SetUp();
  }
  // A label under the main window's root, carrying `id`, laid out.
  NodeId shown_label(const std::string& id) {
    // The label is created, attached and given its id in one visit to the tree, and laid out in a
    // second one.
    const NodeId node = qor_core::with_tree([&](Tree& t) {
      const NodeId label = qor_core::TreeStructure(t).create_node(
          "qor.label", qor_core::LabelProps{"Items"}, std::make_shared<qor_core::LeafLayout>(), {},
          true, false, {});
      qor_core::TreeStructure(t).append_child(qor_core::TreeStructure(t).root(), label);
      qor_core::TreeElementIds(t).set_element_id(label, id);
      return label;
    });
    // Without this the node has no frame, and steps that look for a visible element would fail.
    qor_core::with_tree([](Tree& t) { qor_core::TreeLayout(t).commit_layout(); });
    return node;
  }
  // Makes one attempt without the bridge, so a failure that could be retried comes back at once
  // instead of after a time budget.
  Response run(const qor_script_protocol::Step& step) { return qor_script::run_step_now(step, 1); }
};

TEST_F(TreeHost, WaitForAShownDeclaredIdAnswersWithItsEvidence) {
  shown_label("item_list");
  EXPECT_EQ(line_of(run(s::WaitFor{"item_list", {}})),
            R"({"id_evidence":[{"family":"item_list","class":"observed"}],"ok":true,)"
            R"("retryable":false,"screenshot_unsupported":false,"fast_animations":false})");
  // Nothing carries this id yet, but an element may still appear, so the failure is marked as
  // worth retrying.
  const Response absent = run(s::WaitFor{"items_empty", {}});
  EXPECT_EQ(absent.error, "no element \"items_empty\"");
  EXPECT_TRUE(absent.retryable);
}

TEST_F(TreeHost, ThroughTheBridgeAnAbsentIdFailsOnceTheBudgetIsSpent) {
  shown_label("item_list");
  const qor_script_test::Outcome found =
      qor_script_test::through_bridge(s::WaitFor{"item_list", {}}, &loop);
  EXPECT_TRUE(found.reply.ok) << line_of(found.reply);
  EXPECT_EQ(found.reply.id_evidence.size(), 1U);

  // The budget is 0.4 seconds, so the answer may not come before 400 ms. The upper bound is wide
  // enough for a slow machine and still catches a wait that ignores its budget.
  const qor_script_test::Outcome absent =
      qor_script_test::through_bridge(s::WaitFor{"items_empty", 0.4}, &loop);
  // After the retries the caller gets the reason of the failed attempt, not a general timeout
  // message.
  EXPECT_EQ(absent.reply.error, "no element \"items_empty\"");
  EXPECT_TRUE(absent.reply.retryable);
  EXPECT_GE(absent.took, std::chrono::milliseconds(400));
  EXPECT_LT(absent.took, std::chrono::milliseconds(5000));
}

TEST_F(TreeHost, ANodeNotLaidOutHasNoVisibleFrame) {
  qor_core::with_tree([&](Tree& t) {
    // The label gets an id but is neither attached nor laid out. The id is therefore found, and
    // the error is about the frame instead of a missing element.
    const NodeId label = qor_core::TreeStructure(t).create_node(
        "qor.label", qor_core::LabelProps{"Items"}, std::make_shared<qor_core::LeafLayout>(), {},
        true, false, {});
    qor_core::TreeElementIds(t).set_element_id(label, "item_list");
  });
  const Response reply = run(s::WaitFor{"item_list", {}});
  EXPECT_EQ(reply.error, "\"item_list\" has no visible frame");
  EXPECT_TRUE(reply.retryable);
}

TEST_F(TreeHost, FastAnimationsFollowsTheTestEnvironment) {
  qor_testing::ScopedEnv env("QOR_TEST_FAST", "1");
  // The variable is read once per process: a test that ran earlier in this process may have
  // fixed it already (the end-to-end tests start a program with it set).
  EXPECT_EQ(run(s::WaitIdle{}).fast_animations, qor_core::reduce_motion());
}

TEST_F(TreeHost, IdMountedListsTheFamiliesOfTheIdsTheTreeRecorded) {
  // With no ids recorded the answer is an empty array, not null.
  EXPECT_EQ(run(s::IdMounted{}).data, nlohmann::json::array());
  // The family is the part before the colon, so the two preference values make one entry. The
  // result is in alphabetical order, not in the order of mounting.
  shown_label("pref_value:dark%20mode");
  shown_label("item_list");
  shown_label("pref_value:accent");
  EXPECT_EQ(run(s::IdMounted{}).data, nlohmann::json({"item_list", "pref_value"}));
}

TEST_F(TreeHost, FocusReachesTheNativeWidget) {
  const NodeId node = shown_label("item_list");
  // Drops the calls that mounting the label caused, so that what is found below comes from the
  // step.
  clear_calls();
  EXPECT_TRUE(run(s::Focus{"item_list", {}}).ok);
  // The backend names a widget by index and version: index 3 and version 1 give "3v1".
  const std::string name = std::to_string(node.index) + "v" + std::to_string(node.version);
  bool focused = false;
  for (const std::string& call : calls()) {
    // Searching backwards from position 0 tests whether the call starts with the word; the rest of
    // the call is searched for the widget's name.
    if (call.rfind("focus ", 0) == 0 && call.find(name) != std::string::npos) focused = true;
  }
  EXPECT_TRUE(focused) << ::testing::PrintToString(calls());
}

// The name under which a node's widget appears in the recorded calls, and the key for its scripted
// inspection.
std::string widget_name(NodeId node) {
  return std::to_string(node.index) + "v" + std::to_string(node.version);
}

TEST_F(TreeHost, ATapReachesTheNodesHandlersAsClickThenTap) {
  const NodeId node = shown_label("tb_add");
  // Shared with the handler, which the tree holds, so the list stays valid for as long as the
  // handler does.
  auto seen = std::make_shared<std::vector<qor_core::EventKind>>();
  qor_core::with_tree([&](Tree& t) {
    qor_core::TreeHandlers(t).add_handler(
        node, qor::share_fn<void(const qor_core::TreeEvent&)>(
                  [seen](const qor_core::TreeEvent& e) { seen->push_back(e.kind()); }));
  });
  s::Tap tap{"tb_add"};
  // Two repeats give four events, a whole click and tap pair at a time, not two clicks followed by
  // two taps.
  tap.repeat = 2;
  EXPECT_TRUE(run(tap).ok);
  EXPECT_EQ(*seen, (std::vector<qor_core::EventKind>{
                       qor_core::EventKind::Clicked, qor_core::EventKind::Tapped,
                       qor_core::EventKind::Clicked, qor_core::EventKind::Tapped}));
}

TEST_F(TreeHost, AssertFrameChecksTheNativeBoundsWhenTheBackendHasThem) {
  const NodeId node = shown_label("item_list");
  // The expected width is read from the layout, so the test does not depend on how the backend
  // measures text.
  const std::optional<qor_core::Rect> frame =
      qor_core::with_tree([&](Tree& t) { return qor_core::TreeLayout(t).frame(node); });
  ASSERT_TRUE(frame.has_value());
  s::AssertFrame check{"item_list"};
  check.width = frame->width;
  // The step passes on the tree's frame alone and reports under "unread" that the native one could
  // not be compared.
  EXPECT_EQ(run(check).data, nlohmann::json({{"unread", {"frame"}}}))
      << "without native bounds only the tree's frame is checked";
  qor_core::NativeInspection native;
  // The native width is 5 more than the tree's, so the check on the tree's frame still passes and
  // the error can come only from the native side.
  native.bounds = qor_core::Rect{0, 0, frame->width + 5, frame->height};
  script().inspections[widget_name(node)] = native;
  // The measured value is printed with one decimal and the expected one without padding.
  EXPECT_EQ(run(check).error,
            fmt::format("\"item_list\": native width {:.1f} ≠ {}", frame->width + 5, frame->width));
}

TEST_F(TreeHost, AssertFrameMeasuresANestedNodeFromTheWindowContent) {
  // root > pad (no widget, insets 30 × 40) > box (widget, insets 5 × 6) > label: the label's
  // frame is kept relative to the box, the box's relative to the root.
  NodeId box;
  const NodeId label = qor_core::with_tree([&](Tree& t) {
    // The padding takes its vertical inset before the horizontal one: 40 down and 30 across here,
    // 6 and 5 for the box. The first flag says whether the node has a widget; this one has none.
    const NodeId pad = qor_core::TreeStructure(t).create_node(
        "qor.layout", qor_core::LabelProps{},
        std::make_shared<qor_core::PaddingLayout>(40, 30, 0, 0), {}, false, false, {});
    box = qor_core::TreeStructure(t).create_node(
        "qor.container", qor_core::LabelProps{},
        std::make_shared<qor_core::PaddingLayout>(6, 5, 0, 0), {}, true, false, {});
    const NodeId inner = qor_core::TreeStructure(t).create_node(
        "qor.label", qor_core::LabelProps{"Items"}, std::make_shared<qor_core::LeafLayout>(), {},
        true, false, {});
    qor_core::TreeStructure structure(t);
    structure.append_child(qor_core::TreeStructure(t).root(), pad);
    structure.append_child(pad, box);
    structure.append_child(box, inner);
    qor_core::TreeElementIds(t).set_element_id(inner, "item_list");
    return inner;
  });
  qor_core::with_tree([](Tree& t) { qor_core::TreeLayout(t).commit_layout(); });
  // The layout knows the label only as 5 from the left of the box, so the step has to add up the
  // ancestors' offsets itself.
  ASSERT_EQ(qor_core::with_tree([&](Tree& t) { return qor_core::TreeLayout(t).frame(label); })->x,
            5.0);

  s::AssertFrame at{"item_list"};
  // 30 + 5 gives 35 across, and 40 + 6 gives 46 down.
  at.x = 35;
  at.y = 46;
  EXPECT_TRUE(run(at).ok) << run(at).error.value_or("");
  // The widget's bounds are against the same origin.
  qor_core::NativeInspection native;
  native.bounds = qor_core::Rect{35, 46, 10, 10};
  script().inspections[widget_name(label)] = native;
  EXPECT_TRUE(run(at).ok) << run(at).error.value_or("");
  // 5 is the label's x within the box, which is not what the step compares. Both sides fail, and
  // the error names the tree's value first and the native one second.
  at.x = 5;
  EXPECT_EQ(run(at).error, "\"item_list\": Qor x 35.0 ≠ 5; native x 35.0 ≠ 5");

  // A container the toolkit placed itself (a split's pane) gives the origin by its widget.
  native.bounds = qor_core::Rect{241, 46, 300, 300};
  // The box's widget now reports (241, 46) where the layout put it at (30, 40), and the widget
  // wins: 241 + 5 gives 246, and 46 + 6 gives 52. Taken from the layout alone, the label would
  // still be at (35, 46).
  script().inspections[widget_name(box)] = native;
  native.bounds = qor_core::Rect{246, 52, 10, 10};
  script().inspections[widget_name(label)] = native;
  at.x = 246;
  at.y = 52;
  EXPECT_TRUE(run(at).ok) << run(at).error.value_or("");
}

TEST_F(TreeHost, ServicesWithNothingInstalledRefuse) {
  shown_label("item_list");
  // Waiting would not install an undo stack, so the failure is final.
  const Response undo = run(s::Undo{});
  EXPECT_EQ(undo.error, "no undo stack installed");
  EXPECT_FALSE(undo.retryable);
  const Response eval = run(s::WebEval{"item_list", "1", {}, {}, {}});
  EXPECT_EQ(eval.error,
            "web_eval \"item_list\": not a web view (or no webview piece registered an "
            "evaluator)");
  EXPECT_FALSE(eval.retryable);
  // The label is found, so the error is about what the node lacks and not about a missing element.
  const Response move = run(s::TreeMove{"item_list", "r", {}, {}});
  EXPECT_EQ(move.error, "tree_move \"item_list\": no tree at this node");
  const Response reorder = run(s::Reorder{"item_list", 0, 5});
  // Only the start is compared, as the reason follows it. If the step gave no error, the empty
  // string would fail the check too.
  EXPECT_EQ(reorder.error.value_or("").rfind("reorder \"item_list\" 0->5: ", 0), 0U)
      << line_of(reorder);
  EXPECT_FALSE(reorder.retryable);
}

TEST_F(TreeHost, MenuKeyRunsARegisteredStandardCommandThatNoMenuShows) {
  // The counter is shared with the handler, so it can be read here after the command has run.
  auto runs = std::make_shared<int>(0);
  const qor_core::CommandId command =
      qor_core::register_menu_handler(qor::share_fn<void()>([runs] { ++*runs; }));
  // This is what links the key used below to the command; no menu is built at any point in the
  // test.
  qor_core::set_preferences_command_id(command);
  s::Menu menu;
  menu.key = "qor_preferences";
  EXPECT_TRUE(run(menu).ok) << line_of(run(menu));
  // At least one, because the message of a failing check above runs the step a second time.
  EXPECT_GE(*runs, 1);
  // Put back so that a later test in the process does not find this test's command.
  qor_core::set_preferences_command_id(0);
}

TEST_F(TreeHost, AnnouncementsMadeWhileCapturingAreWhatAssertAnnouncedReads) {
  // Made before capturing starts, so the step must not find it later.
  qor_core::announce("Before the capture");
  qor_core::set_conformance_capture(true);
  // The name is wrapped in the invisible marks that isolate text direction.
  qor_core::announce("Saved \u2068Milk\u2069", qor_core::AnnouncementPriority::High);
  // The text is given without the marks and still matches, so they do not count in the comparison.
  // The error below does show them, as escapes.
  EXPECT_EQ(line_of(run(s::AssertAnnounced{"Saved Milk"})).rfind(R"({"ok":true,)", 0), 0U);
  const Response missed = run(s::AssertAnnounced{"Before the capture"});
  EXPECT_EQ(
      missed.error,
      R"("Before the capture" was not announced (announced: ["Saved \u{2068}Milk\u{2069}"]))");
  EXPECT_TRUE(missed.retryable);
  // Ending the capture also forgets what it held: the text found above is now missing and the list
  // is empty.
  qor_core::set_conformance_capture(false);
  EXPECT_EQ(run(s::AssertAnnounced{"Saved Milk"}).error,
            "\"Saved Milk\" was not announced (announced: [])");
  // Every announcement still reaches the backend, captured or not.
  std::vector<std::string> said;
  for (const std::string& call : calls()) {
    if (call.rfind("announce ", 0) == 0) said.push_back(call);
  }
  // The number at the end is the priority, 0 for an ordinary announcement and 1 for a high one.
  EXPECT_EQ(said, (std::vector<std::string>{"announce \"Before the capture\" 0",
                                            R"(announce "Saved \u{2068}Milk\u{2069}" 1)"}));
}

TEST_F(TreeHost, RoutesAndSizeClassesOfTheRealTree) {
  // An unknown route is reported as retryable, like an element that is not there yet.
  const Response nowhere = run(s::Navigate{"zz/yy"});
  EXPECT_EQ(nowhere.error, R"(no route "zz/yy")");
  EXPECT_TRUE(nowhere.retryable);
  // The error for a deep link quotes the whole link, not just the path in it.
  EXPECT_EQ(run(s::DeepLink{"x://zz/yy"}).error, R"(no route for "x://zz/yy")");
  EXPECT_EQ(run(s::AssertRoute{"zz"}).error, R"(expected route "zz", current None)");

  // The 800 × 600 window measures Medium wide; forcing Large holds until the next resize.
  qor_core::set_size_class(
      qor_core::with_tree([](Tree& t) { return qor_core::TreeStructure(t).root(); }), 1, 1);
  ASSERT_TRUE(run(s::SizeClass{"large", "compact"}).ok);
  // Compares the error text instead of the flag, so a failure shows its reason.
  EXPECT_EQ(run(s::Resize{700, 600, false}).error.value_or(""), "")
      << "resize releases the forced classes";
  // Forced again because the resize has released the first forcing; the step back below relies on
  // the window being Large.
  ASSERT_TRUE(run(s::SizeClass{"large", {}}).ok);
  EXPECT_EQ(run(s::NavBack{}).ok, true) << "a Large window has nothing to pop";
}

}  // namespace
}  // namespace tree_host_test
