/*
 * Tests calls that act on the native widget at or below a tree node: focus, gestures, window
 * dragging and scrolling. A node without a widget is resolved by going down through single
 * children, and a failed search either warns or stays silent depending on the call. TreeFocus
 * builds such wrapper chains and stale ids, and TreeScroll adds scroll nodes whose geometry is
 * written directly. Results are read from the backend's call list and from the log, so both are
 * cleared between steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor_core/layout_settings.hpp"
#include "qor_core/scroll_target.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_structure.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace tree_focus_test {
namespace {

using namespace qor_core;
using Calls = std::vector<std::string>;

constexpr std::string_view kNoFocusable =
    "WARN  qor_core::tree: set_focusable found no native view under the target node — the piece "
    "will not join the focus order";
constexpr std::string_view kNoDragRegion =
    "WARN  qor_core::tree: window_drag_region found no native view under the target node; give "
    "the region a piece with a native view (a background, a row)";

// Builds the name under which the backend logs a node. The version is fixed at 1, so it fits nodes
// whose index is in its first use.
std::string name(NodeId node) { return std::to_string(node.index) + "v1"; }

class TreeFocus : public qor_core_test::TreeFixture {
 protected:
  // `depth` widgetless single-child wrappers above a native node of `kind`; the outermost one.
  NodeId wrapped(std::string_view kind, int depth, NodeId* inner = nullptr) {
    NodeId top = native(kind);
    if (inner != nullptr) *inner = top;
    // Builds from the inside out, each pass putting a new wrapper above the current top. Depth 1
    // gives one wrapper over the widget; depth 0 returns the native node itself.
    for (int i = 0; i < depth; ++i) {
      const NodeId wrapper = plain();
      append(wrapper, top);
      top = wrapper;
    }
    return top;
  }
  // The id of a node that has already been detached, for checking that calls on it do nothing
  // harmful.
  NodeId stale() {
    const NodeId node = plain();
    tree([&](Tree& t) { TreeStructure(t).detach(node); });
    return node;
  }
  std::vector<std::string> lines() { return log->lines(); }
};

TEST_F(TreeFocus, TheWrapperHandsItsOwnKeyWithTheWidgetUnderIt) {
  NodeId button;
  const NodeId decorator = wrapped("qor.button", 1, &button);
  clear_calls();
  tree([&](Tree& t) {
    TreeAccessibility(t).focus(decorator, true);
    TreeAccessibility(t).set_focusable(decorator, true);
    TreeHandlers(t).enable_gestures(decorator, GestureKind::LongPress);
    TreeNodeProps(t).window_drag_region(decorator, true);
  });
  // The first three calls log two names, the button's widget and then the wrapper's key, so the
  // request stays tied to the node it was made on. The drag region logs the widget alone.
  EXPECT_EQ(calls(), (Calls{"focus " + name(button) + " " + name(decorator) + " true",
                            "focusable " + name(button) + " " + name(decorator) + " true",
                            "gestures " + name(button) + " " + name(decorator) + " 1",
                            "drag-region " + name(button) + " true"}));
  EXPECT_EQ(lines(), std::vector<std::string>{});
}

TEST_F(TreeFocus, MissingNativeViewsWarnOncePerCallWhereTheyShould) {
  // Sixteen wrappers are one more than the search goes through; the end of this test shows that
  // fifteen still work.
  const NodeId too_deep = wrapped("qor.label", 16);
  // Two children leave no single path down, so the search gives up although both have widgets.
  const NodeId forked = plain();
  append(forked, native("qor.label"));
  append(forked, native("qor.label"));
  const NodeId gone = stale();
  // The expected lines differ for the stale node: set_focusable ignores it silently, while
  // window_drag_region warns as it does for a missing widget.
  const struct {
    NodeId node;
    std::vector<std::string> focusable;  // set_focusable's lines
    std::vector<std::string> drag;       // window_drag_region's lines
  } cases[] = {
      {too_deep, {std::string(kNoFocusable)}, {std::string(kNoDragRegion)}},
      {forked, {std::string(kNoFocusable)}, {std::string(kNoDragRegion)}},
      {gone, {}, {std::string(kNoDragRegion)}},
  };
  for (const auto& c : cases) {
    clear_calls();
    // Cleared before each call so that a line can be pinned to the one call that wrote it.
    log->clear();
    tree([&](Tree& t) { TreeAccessibility(t).set_focusable(c.node, true); });
    EXPECT_EQ(lines(), c.focusable) << c.node.index;
    log->clear();
    tree([&](Tree& t) { TreeNodeProps(t).window_drag_region(c.node, true); });
    EXPECT_EQ(lines(), c.drag) << c.node.index;
    log->clear();
    tree([&](Tree& t) { TreeAccessibility(t).focus(c.node, true); });
    EXPECT_EQ(lines(), std::vector<std::string>{}) << "focus stays silent";
    // None of the three calls may reach the backend when no widget was found.
    EXPECT_EQ(calls(), Calls{});
  }
  // Fifteen wrappers still reach the widget.
  const NodeId fifteen = wrapped("qor.label", 15);
  clear_calls();
  tree([&](Tree& t) { TreeAccessibility(t).set_focusable(fifteen, true); });
  EXPECT_EQ(calls().size(), 1U);
}

TEST_F(TreeFocus, GesturesAreRecordedOnceForLiveNodesAndATapOnAButtonWarns) {
  NodeId button;
  const NodeId decorator = wrapped("qor.button", 1, &button);
  // Gives the button an id so that the warning has one to print.
  tree([&](Tree& t) { TreeElementIds(t).set_element_id(button, "x"); });
  const std::string tap_warning =
      "WARN  qor_core::tree: tap gesture attached to native button NodeId(" +
      std::to_string(button.bits()) +
      ") (id: Some(\"x\")): use .action(...) instead of .on_tap(...) or .on_tap_at(...). A "
      "separate gesture recognizer can delay pressed feedback and bypass native keyboard, "
      "accessibility, and disabled behavior";
  tree([&](Tree& t) {
    TreeHandlers handlers(t);
    // The same kind is enabled twice on purpose: the record keeps one Tap entry, but the warning
    // is written on both calls. Drag on the same button adds an entry and no warning.
    handlers.enable_gestures(decorator, GestureKind::Tap);
    handlers.enable_gestures(decorator, GestureKind::Tap);
    handlers.enable_gestures(decorator, GestureKind::Drag);
    EXPECT_EQ(tree_data(t).listened_kinds.at(decorator),
              (std::vector<GestureKind>{GestureKind::Tap, GestureKind::Drag}));
    EXPECT_EQ(TreeHandlers(t).listener_for(decorator, GestureKind::Tap), decorator);
  });
  EXPECT_EQ(lines(), (std::vector<std::string>{tap_warning, tap_warning}));

  // A stale key leaves no entry behind: nothing would ever remove it.
  const NodeId gone = stale();
  const NodeId bare = plain();
  log->clear();
  tree([&](Tree& t) {
    TreeHandlers(t).enable_gestures(gone, GestureKind::Hover);
    EXPECT_EQ(tree_data(t).listened_kinds.count(gone), 0U);
    // A live node without a widget is recorded all the same and gets the warning, whereas the
    // stale node above gets neither.
    TreeHandlers(t).enable_gestures(bare, GestureKind::Pinch);
    EXPECT_EQ(tree_data(t).listened_kinds.at(bare), (std::vector<GestureKind>{GestureKind::Pinch}));
  });
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "WARN  qor_core::tree: enable_gesture(Pinch) found no native view under "
                         "the target node — the gesture will not fire natively (attach it to a "
                         "piece with a native handle)"}));

  // The button's id in the warning is None when it has none.
  log->clear();
  const NodeId plain_button = native("qor.button");
  tree([&](Tree& t) { TreeHandlers(t).enable_gestures(plain_button, GestureKind::Tap); });
  EXPECT_TRUE(log->contains("NodeId(" + std::to_string(plain_button.bits()) + ") (id: None)"));
}

class TreeScroll : public TreeFocus {
 protected:
  bool scroll(NodeId node, ScrollTarget target, bool animate = false) {
    return tree([&](Tree& t) { return TreeNodeProps(t).scroll_to(node, target, animate); });
  }
  // Writes the frame and content size straight into the node, so the scroll arithmetic can be
  // checked without a layout pass. An empty content size means none has been reported yet.
  NodeId scroll_node(Rect frame, std::optional<Size> content) {
    const NodeId node = native("qor.scroll");
    tree([&](Tree& t) {
      Node& n = tree_data(t).live(node);
      n.frame = frame;
      n.content_size = content;
    });
    return node;
  }
};

TEST_F(TreeScroll, EdgesAndOffsetsOfAScrollNode) {
  // Edge targets ask for a 1x1 rectangle at the far end of the content. Trailing gives 900 - 1 =
  // 899, while Bottom would give 0.5 - 1, which is held at 0. An offset target asks for a
  // rectangle of the viewport's size, 300x200, at the given point.
  const NodeId node = scroll_node({0, 0, 300, 200}, Size{900, 0.5});
  const std::string s = name(node);
  const struct {
    ScrollTarget target;
    std::string call;
  } cases[] = {
      {{ScrollTarget::Top{}}, "scroll " + s + " 0 0 1 1 false"},
      {{ScrollTarget::Leading{}}, "scroll " + s + " 0 0 1 1 false"},
      {{ScrollTarget::Bottom{}}, "scroll " + s + " 0 0 1 1 false"},
      {{ScrollTarget::Trailing{}}, "scroll " + s + " 899 0 1 1 false"},
      {{ScrollTarget::Offset{5, 7}}, "scroll " + s + " 5 7 300 200 false"},
  };
  for (const auto& c : cases) {
    clear_calls();
    EXPECT_TRUE(scroll(node, c.target));
    EXPECT_EQ(calls(), Calls{c.call});
  }
  // Before layout reports a content size the viewport stands for it.
  const NodeId fresh = scroll_node({0, 0, 300, 200}, std::nullopt);
  clear_calls();
  EXPECT_TRUE(scroll(fresh, {ScrollTarget::Bottom{}}, true));
  // With no content size the viewport height is used, so the bottom is 200 - 1 = 199.
  EXPECT_EQ(calls(), Calls{"scroll " + name(fresh) + " 0 199 1 1 true"});
  // Reduced motion overrides the caller: the next call asks for animation and is logged with
  // false.
  set_system_reduce_motion(true);
  clear_calls();
  scroll(fresh, {ScrollTarget::Top{}}, true);
  EXPECT_EQ(calls(), Calls{"scroll " + name(fresh) + " 0 0 1 1 false"});

  // Three ways to miss: a widget of another kind, the right kind without a widget, and a stale id.
  // Each answers false and sends nothing.
  const NodeId list = native("qor.list");
  const NodeId bare = plain("qor.scroll");
  const NodeId gone = stale();
  clear_calls();
  EXPECT_FALSE(scroll(list, {ScrollTarget::Top{}}));
  EXPECT_FALSE(scroll(bare, {ScrollTarget::Top{}})) << "no widget";
  EXPECT_FALSE(scroll(gone, {ScrollTarget::Top{}}));
  EXPECT_EQ(calls(), Calls{});
}

TEST_F(TreeScroll, RevealingANodeOffsetsItByItsNativeContainers) {
  const NodeId scroller = scroll_node({0, 0, 300, 200}, std::nullopt);
  const NodeId box = native("qor.container");
  const NodeId group = plain();
  const NodeId label = native("qor.label");
  append(scroller, box);
  append(box, group);
  append(group, label);
  tree([&](Tree& t) {
    // The label's position adds up through the box: 10 + 5 = 15 across and 100 + 40 = 140 down.
    // The label's own size, 50x20, is passed on as it is.
    tree_data(t).live(box).frame = Rect{10, 100, 200, 500};
    tree_data(t).live(group).frame = Rect{1000, 1000, 1, 1};  // no widget: not an origin
    tree_data(t).live(label).frame = Rect{5, 40, 50, 20};
    TreeElementIds(t).set_element_id(label, "target");
  });
  clear_calls();
  EXPECT_TRUE(tree([&](Tree& t) { return TreeNodeProps(t).scroll_reveal(label, false); }));
  EXPECT_EQ(calls(), Calls{"scroll " + name(scroller) + " 15 140 50 20 false"});

  const NodeId gone = stale();
  clear_calls();
  EXPECT_TRUE(scroll(gone, {ScrollTarget::Element{"target"}})) << "the given node is unused";
  EXPECT_EQ(calls(), Calls{"scroll " + name(scroller) + " 15 140 50 20 false"});
  // An id that no node carries answers false.
  EXPECT_FALSE(scroll(scroller, {ScrollTarget::Element{"nobody"}}));
  // This label has an id and sits below the scroller but was never given a frame, so there is no
  // rectangle to reveal.
  const NodeId unplaced = native("qor.label");
  append(box, unplaced);
  tree([&](Tree& t) { TreeElementIds(t).set_element_id(unplaced, "later"); });
  EXPECT_FALSE(scroll(scroller, {ScrollTarget::Element{"later"}}));
  // Outside any scroll node.
  const NodeId outside = native("qor.label");
  append(root(), outside);
  tree([&](Tree& t) { tree_data(t).live(outside).frame = Rect{0, 0, 1, 1}; });
  EXPECT_FALSE(tree([&](Tree& t) { return TreeNodeProps(t).scroll_reveal(outside, false); }));
}

}  // namespace
}  // namespace tree_focus_test
