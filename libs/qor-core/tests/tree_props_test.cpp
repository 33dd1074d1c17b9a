/*
 * Drives the props side of the element tree and checks two results of each change: the fields of
 * the node's snapshot and the calls the recording backend logged. Nodes are built through the
 * fixture, `clear_calls()` drops the calls made while building, one operation runs, and then
 * `snapshot()` and `calls()` are compared. Other tests look straight into `tree_data(t)` for
 * layout flags and counters, which they reset by hand first so that a flag found set must come
 * from the operation under test. Widgets appear in the log as the node index plus "v1", and a
 * rebuilt one gains a "+".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/ambient_state.hpp"
#include "qor_core/layout_settings.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/update_records.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace tree_props_test {
namespace {

using namespace qor_core;
using Calls = std::vector<std::string>;
// All 64 bits set. This is what `selected` holds in a snapshot when nothing is selected, and
// `value` is then -1.
constexpr std::uint64_t kNone = ~std::uint64_t{0};

class TreeProps : public qor_core_test::TreeFixture {
 public:
  // The node has to be live, since `value()` unwraps a result that may hold no snapshot.
  NodeSnapshot snapshot(NodeId node) {
    return tree([&](Tree& t) { return TreeStructure(t).node_snapshot(node).value(); });
  }
  // `relayout` is off by default, so a plain call changes props without asking for a new measure;
  // the relayout test passes true to get the marks.
  void update(NodeId node, qor::AnyRef record, bool relayout = false) {
    tree([&](Tree& t) { TreeNodeProps(t).update_props(node, record, relayout); });
  }
  // Creates the node from a real `PickerProps` rather than the fixture's default label props, so
  // options and selection are in place before the first update.
  NodeId picker(std::vector<std::string> options, std::uint64_t selected) {
    return native("qor.picker", PickerProps{std::move(options), selected});
  }
};

// Table test: each row names a widget kind, one update record and the whole snapshot expected
// afterwards. Because the full snapshot is compared, a row fails both when its field is not
// written and when an update spills into another field. Rows that expect `base` cover variants
// that reach the backend but have no snapshot field, such as style, color or placeholder.
TEST_F(TreeProps, UpdatesWriteTheSnapshotFieldsTheirVariantCarries) {
  struct Case {
    const char* kind;
    std::function<void(TreeProps&, NodeId)> apply;
    NodeSnapshot expected;  // from a node created with default label props
  };
  const NodeSnapshot base{};
  // Builds an expected snapshot from a copy of `base`, so a row states just the fields that differ
  // and rows can't affect each other.
  auto with = [&](auto change) {
    NodeSnapshot s = base;
    change(s);
    return s;
  };
  const std::vector<Case> cases{
      {"qor.label",
       [](TreeProps& f, NodeId n) { f.update(n, LabelUpdate{LabelUpdate::Text{"a"}}); },
       with([](NodeSnapshot& s) { s.text = "a"; })},
      {"qor.label",
       [](TreeProps& f, NodeId n) {
         // The text shows in the snapshot while the runs don't, so `text` is the sole difference
         // expected here.
         f.update(n, LabelUpdate{LabelUpdate::TextAndRuns{"b", {LabelRun{}}}});
       },
       with([](NodeSnapshot& s) { s.text = "b"; })},
      {"qor.label",
       [](TreeProps& f, NodeId n) {
         f.update(n, LabelUpdate{LabelUpdate::Style{
                         LabelTextStyle{.kind = qor_core::TextStyleKind::Subheading}}});
       },
       base},
      {"qor.label",
       [](TreeProps& f, NodeId n) { f.update(n, LabelUpdate{LabelUpdate::Color{NoColor{}}}); },
       base},
      {"qor.button",
       [](TreeProps& f, NodeId n) {
         f.update(n, ButtonUpdate{ButtonUpdate::Content{"Go", ButtonIcon{"x"}}});
       },
       with([](NodeSnapshot& s) { s.text = "Go"; })},
      {"qor.button",
       [](TreeProps& f, NodeId n) { f.update(n, ButtonUpdate{ButtonUpdate::Enabled{false}}); },
       with([](NodeSnapshot& s) { s.enabled = false; })},
      {"qor.button",
       [](TreeProps& f, NodeId n) { f.update(n, ButtonUpdate{ButtonUpdate::On{true}}); },
       with([](NodeSnapshot& s) { s.on = true; })},
      {"qor.button",
       [](TreeProps& f, NodeId n) {
         f.update(n, ButtonUpdate{ButtonUpdate::Style{ButtonStyle{1, {}}}});
       },
       base},
      {"qor.toggle",
       [](TreeProps& f, NodeId n) { f.update(n, ToggleUpdate{ToggleUpdate::On{true}}); },
       with([](NodeSnapshot& s) { s.on = true; })},
      {"qor.slider",
       [](TreeProps& f, NodeId n) { f.update(n, SliderUpdate{SliderUpdate::Value{0.75}}); },
       with([](NodeSnapshot& s) { s.value = 0.75; })},
      {"qor.text_area",
       [](TreeProps& f, NodeId n) { f.update(n, TextAreaUpdate{TextAreaUpdate::Text{"t"}}); },
       with([](NodeSnapshot& s) { s.text = "t"; })},
      {"qor.text_area",
       [](TreeProps& f, NodeId n) { f.update(n, TextAreaUpdate{TextAreaUpdate::Editable{false}}); },
       base},
      {"qor.progress",
       [](TreeProps& f, NodeId n) { f.update(n, ProgressUpdate{ProgressUpdate::Indeterminate{}}); },
       with([](NodeSnapshot& s) { s.on = true; })},
      {"qor.progress",
       [](TreeProps& f, NodeId n) { f.update(n, ProgressUpdate{ProgressUpdate::Fraction{0.25}}); },
       with([](NodeSnapshot& s) { s.value = 0.25; })},
      {"qor.text_field",
       [](TreeProps& f, NodeId n) { f.update(n, TextFieldUpdate{TextFieldUpdate::Text{"f"}}); },
       with([](NodeSnapshot& s) { s.text = "f"; })},
      {"qor.text_field",
       [](TreeProps& f, NodeId n) {
         f.update(n, TextFieldUpdate{TextFieldUpdate::Placeholder{"p"}});
       },
       base},
      {"qor.nav_menu",
       [](TreeProps& f, NodeId n) { f.update(n, NavMenuUpdate{NavMenuUpdate::Select{2}}); },
       with([](NodeSnapshot& s) {
         // A selection is mirrored into `value` as a number: index 2 gives 2.0.
         s.selected = 2;
         s.value = 2.0;
       })},
      {"qor.nav_menu",
       [](TreeProps& f, NodeId n) { f.update(n, NavMenuUpdate{NavMenuUpdate::Select{}}); },
       with([](NodeSnapshot& s) {
         // `Select{}` carries no index and clears the selection, which sets both fields to their
         // "nothing" values.
         s.selected = kNone;
         s.value = -1.0;
       })},
      // A record of another type reaches the backend and changes nothing.
      {"qor.label", [](TreeProps& f, NodeId n) { f.update(n, std::string("other")); }, base},
  };
  // Each row gets a fresh node, so no state carries over from the row before. The calls are
  // cleared after creation, which leaves exactly one expected entry: the update itself.
  for (const Case& c : cases) {
    const NodeId node = native(c.kind);
    clear_calls();
    c.apply(*this, node);
    // Kinds repeat in the table, so the message adds the row's position, found by subtracting the
    // address of the first element. This needs `c` to be a reference into `cases`, not a copy.
    EXPECT_EQ(snapshot(node), c.expected) << c.kind << " " << (&c - cases.data());
    EXPECT_EQ(calls(), (Calls{"update " + std::to_string(node.index) + "v1 " + c.kind}));
  }
}

// The text of a picker is derived from its options and its selection, so it has to be worked out
// again when either changes.
TEST_F(TreeProps, APickerShowsTheOptionAtItsSelection) {
  const NodeId node = picker({"a", "b", "c"}, 0);
  // Index 5 is past the three options. The selection is kept as given, not clamped, and the text
  // becomes empty.
  update(node, PickerUpdate{PickerUpdate::Selected{5}});
  NodeSnapshot s = snapshot(node);
  EXPECT_EQ(s.selected, 5U);
  EXPECT_EQ(s.value, 5.0);
  EXPECT_EQ(s.text, "");

  // Back in range: index 1 of {"a", "b", "c"} is "b", taken from the options stored at creation.
  update(node, PickerUpdate{PickerUpdate::Selected{1}});
  EXPECT_EQ(snapshot(node).text, "b");

  // With no selection, new options show the first one.
  tree([&](Tree& t) { TreeAccessibility(t).set_selected(node, false, 0); });
  update(node, PickerUpdate{PickerUpdate::Options{{"x", "y"}}});
  s = snapshot(node);
  EXPECT_EQ(s.options, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(s.text, "x");
  // An empty option list has no first entry to fall back on, so the text is cleared and "x"
  // doesn't linger.
  update(node, PickerUpdate{PickerUpdate::Options{}});
  EXPECT_EQ(snapshot(node).text, "");
}

TEST_F(TreeProps, SelectionAndTextAreSetDirectly) {
  const NodeId node = native("qor.nav_menu");
  tree([&](Tree& t) { TreeAccessibility(t).set_selected(node, true, 3); });
  EXPECT_EQ(snapshot(node).value, 3.0);
  // With the flag false the index is ignored: the 3 passed here must not show up in `selected` or
  // `value`.
  tree([&](Tree& t) { TreeAccessibility(t).set_selected(node, false, 3); });
  EXPECT_EQ(snapshot(node).selected, kNone);
  EXPECT_EQ(snapshot(node).value, -1.0);
  tree([&](Tree& t) { TreeAccessibility(t).set_text_and_value(node, "seven", 7); });
  EXPECT_EQ(snapshot(node).text, "seven");
  EXPECT_EQ(snapshot(node).value, 7.0);
}

// Two ways for a node to have no widget to talk to. A detached node ignores the update altogether,
// even with relayout requested; a live node without a widget still stores its props but sends
// nothing to the backend.
TEST_F(TreeProps, StaleNodesAndNodesWithoutWidgets) {
  const NodeId gone = native("qor.label");
  tree([&](Tree& t) { TreeStructure(t).detach(gone); });
  const NodeId bare = plain("qor.label");
  tree([&](Tree& t) {
    // Settles the layout requests left by creating and detaching nodes. Without it `needs_layout`
    // could already be true and the check below would say nothing about the stale update.
    TreeLayout(t).commit_layout();
    clear_calls();
    TreeNodeProps(t).update_props(gone, LabelUpdate{LabelUpdate::Text{"x"}}, true);
    EXPECT_FALSE(tree_data(t).needs_layout) << "a stale node marks nothing";
    TreeNodeProps(t).update_props(bare, LabelUpdate{LabelUpdate::Text{"x"}}, false);
    TreeNodeProps(t).set_opacity(bare, 0.5);
    TreeNodeProps(t).selectable(bare, true);
  });
  EXPECT_EQ(calls(), Calls{});
  EXPECT_EQ(snapshot(bare).text, "x");
}

// The chain is root, above, boundary, middle, label. A relayout on the label marks measure and
// place from the label up to and including the boundary; past it, an ancestor needs placing but
// not measuring.
TEST_F(TreeProps, RelayoutClearsMeasuresUpToTheBoundaryAndPlacesAbove) {
  const NodeId above = plain();
  const NodeId boundary = tree([&](Tree& t) {
    // The two flags are "has a widget" (false) and "is a relayout boundary" (true). The fixture
    // helpers never set the second, hence the direct call.
    return TreeStructure(t).create_node("qor.layout", LabelProps{}, nullptr, {}, false, true, {});
  });
  const NodeId middle = plain();
  const NodeId label = native("qor.label");
  append(root(), above);
  append(above, boundary);
  append(boundary, middle);
  append(middle, label);
  tree([&](Tree& t) {
    TreeLayout(t).commit_layout();
    // Clears the marks on the chain by hand, so those checked below can come from nothing but the
    // update.
    for (NodeId id : {above, boundary, middle, label}) {
      Node& n = tree_data(t).live(id);
      n.needs_measure = false;
      n.needs_place = false;
    }
    tree_data(t).needs_layout = false;
    TreeNodeProps(t).update_props(label, LabelUpdate{LabelUpdate::Text{"x"}}, true);
    for (NodeId id : {boundary, middle, label}) {
      EXPECT_TRUE(tree_data(t).live(id).needs_measure) << id.index;
      EXPECT_TRUE(tree_data(t).live(id).needs_place) << id.index;
    }
    EXPECT_FALSE(tree_data(t).live(above).needs_measure);
    EXPECT_TRUE(tree_data(t).live(above).needs_place);
    EXPECT_TRUE(tree_data(t).needs_layout);
  });
}

// The "animated" suffix in the log shows whether a transition was found. The label never gets one
// of its own, so it must come from its parent or from the ambient state.
TEST_F(TreeProps, TransitionsComeFromTheThreadOrTheNearestNodeAndNeverUnderReduceMotion) {
  const NodeId group = plain();
  const NodeId label = native("qor.label");
  append(root(), group);
  append(group, label);
  const std::string name = std::to_string(label.index) + "v1";
  // Returns the last logged call. The label needs a widget for this: without one `set_opacity`
  // logs nothing and `back()` would be called on an empty list.
  auto opacity_call = [&] {
    clear_calls();
    tree([&](Tree& t) { TreeNodeProps(t).set_opacity(label, 0.5); });
    return calls().back();
  };
  EXPECT_EQ(opacity_call(), "opacity " + name + " 0.5");
  // Set on the group, not on the label, so the next calls prove the lookup walks up the parents.
  // It covers opacity and props updates alike.
  tree([&](Tree& t) { TreeNodeProps(t).set_transition(group, Transition{1, 0.2}); });
  EXPECT_EQ(opacity_call(), "opacity " + name + " 0.5 animated");
  clear_calls();
  update(label, LabelUpdate{LabelUpdate::Text{"x"}});
  EXPECT_EQ(calls(), Calls{"update " + name + " qor.label animated"});

  // Now both sources offer a transition, as the group still has its own. Reduced motion has to win
  // over both, so neither call may be animated.
  ambient_state().borrow_mut()->current_transition = Transition{2, 0.1};
  set_system_reduce_motion(true);
  EXPECT_EQ(opacity_call(), "opacity " + name + " 0.5");
  clear_calls();
  update(label, LabelUpdate{LabelUpdate::Text{"y"}});
  EXPECT_EQ(calls(), Calls{"update " + name + " qor.label"});
}

// The count is the number of nodes that hold a transition, not the number of calls that set one.
TEST_F(TreeProps, TheTransitionCountFollowsPresentTransitions) {
  const NodeId a = plain();
  const NodeId b = plain();
  tree([&](Tree& t) {
    // Clearing a node that has none must not lower the count; it is at 0 here and would wrap
    // around if it is unsigned.
    TreeNodeProps(t).set_transition(a, std::nullopt);
    EXPECT_EQ(tree_data(t).transition_count, 0U);
    TreeNodeProps(t).set_transition(a, Transition{1, 1});
    // Replacing a transition counts once: after a, a again and b the total is 2, not 3.
    TreeNodeProps(t).set_transition(a, Transition{2, 1});
    TreeNodeProps(t).set_transition(b, Transition{1, 1});
    EXPECT_EQ(tree_data(t).transition_count, 2U);
    TreeNodeProps(t).set_transition(a, std::nullopt);
    EXPECT_EQ(tree_data(t).transition_count, 1U);
    // A detached node takes its transition with it, without an explicit clear beforehand.
    TreeStructure(t).detach(b);
    EXPECT_EQ(tree_data(t).transition_count, 0U);
  });
}

// A patch changes just the fields it sets. The second one carries a description alone, so the
// label "chart" and the canvas text "42%" from the first must survive it. Each patch is still sent
// to the backend, which gives three calls.
TEST_F(TreeProps, AccessibilityMergesAndACanvasTakesItsText) {
  const NodeId canvas = native("qor.canvas");
  const NodeId label = native("qor.label");
  AccessibilityInfo patch;
  patch.label = "chart";
  patch.value_text = "42%";
  clear_calls();
  tree([&](Tree& t) {
    TreeAccessibility(t).set_accessibility(canvas, patch);
    TreeAccessibility(t).set_accessibility(label, patch);
    AccessibilityInfo second;
    second.description = "d";
    TreeAccessibility(t).set_accessibility(canvas, second);
    const AccessibilityInfo merged = TreeAccessibility(t).accessibility(canvas).value();
    EXPECT_EQ(merged.label, "chart");
    EXPECT_EQ(merged.description, "d");
  });
  EXPECT_EQ(snapshot(canvas).text, "42%");
  EXPECT_EQ(snapshot(label).text, "") << "only a canvas shows its accessible value";
  const std::string c = std::to_string(canvas.index) + "v1";
  EXPECT_EQ(calls(),
            (Calls{"accessibility " + c, "accessibility " + std::to_string(label.index) + "v1",
                   "accessibility " + c}));
}

// Some changes may make the backend return a new widget in place of the old one. That loses what a
// tweak did to the old widget, so a warning is due, but only for nodes marked as tweaked. The
// first half changes the label in place; the script then turns replacement on.
TEST_F(TreeProps, AReplacedWidgetWarnsOnlyWhenTweaked) {
  const NodeId label = native("qor.label");
  const NodeId field = native("qor.text_field");
  append(root(), label);
  append(root(), field);
  tree([&](Tree& t) {
    TreeNodeProps(t).selectable(label, true);
    EXPECT_EQ(qor_testing::RecordingBackend::name_of(TreeStructure(t).native_handle(label)->get()),
              std::to_string(label.index) + "v1")
        << "changed in place";
  });
  script().replace_widgets = true;
  tree([&](Tree& t) {
    // Settles the layout and clears the flag, so a later `needs_layout` can be traced to one of
    // the calls below.
    TreeLayout(t).commit_layout();
    tree_data(t).needs_layout = false;
    // The label already is selectable. Setting the same value again must not ask for layout, even
    // with replacement switched on.
    TreeNodeProps(t).selectable(label, true);
    EXPECT_FALSE(tree_data(t).needs_layout);
    // The mark has to come before `secure()`, because the warning depends on it at the moment the
    // widget is replaced.
    TreeNodeProps(t).mark_tweaked(field);
    TreeNodeProps(t).secure(field, TextEntryOptions{});
    EXPECT_EQ(qor_testing::RecordingBackend::name_of(TreeStructure(t).native_handle(field)->get()),
              std::to_string(field.index) + "v1+");
    EXPECT_FALSE(TreeLayout(t).frame(field).has_value()) << "the new widget is placed afresh";
    EXPECT_TRUE(tree_data(t).needs_layout);
  });
  // The whole log is compared, so this also shows that the untweaked label caused no warning.
  EXPECT_EQ(log->lines(),
            (std::vector<std::string>{
                "WARN  qor_core::tree: a text field's `.secure()` rebuilt this widget as a "
                "different native class, discarding an earlier tweak's changes "
                "(docs/tweaks.md)."}));
  // Empties the log so the count of 1 below belongs to the label alone. This time the value does
  // change, from true to false, on a node that is marked.
  log->clear();
  tree([&](Tree& t) {
    TreeNodeProps(t).mark_tweaked(label);
    TreeNodeProps(t).selectable(label, false);
  });
  EXPECT_EQ(log->count(qor::Level::Warn, "qor_core::tree"), 1U);
  EXPECT_TRUE(log->contains("apply `.selectable()` BEFORE the tweak"));
}

// Seven operations give five calls: the last two target a wrapper without a widget and are
// dropped, while the cursor set on that wrapper lands on the canvas inside it.
TEST_F(TreeProps, FramesCanvasesAndCursorsReachTheirWidgets) {
  const NodeId canvas = native("qor.canvas");
  const NodeId wrapper = plain();
  append(wrapper, canvas);
  const std::string name = std::to_string(canvas.index) + "v1";
  clear_calls();
  tree([&](Tree& t) {
    TreeLayout(t).animate_frame(canvas, Rect{1, 2, 30, 40});
    TreeNodeProps(t).set_canvas_items(canvas, {CanvasItem{}, CanvasItem{}});
    // Sets the size by hand so the next calls report "10 20" instead of "0 0". The first canvas
    // call still says "0 0" after an animation to 30 by 40, so `animate_frame` doesn't store its
    // target as the node's frame.
    tree_data(t).live(canvas).frame = Rect{0, 0, 10, 20};
    TreeNodeProps(t).set_transition(canvas, Transition{1, 0.3});
    TreeLayout(t).animate_frame(canvas, Rect{1, 2, 30, 40});
    TreeNodeProps(t).set_canvas_items(canvas, {});
    // Only the cursor looks through wrappers for a widget.
    TreeNodeProps(t).set_cursor(wrapper, Cursor{CursorName::Pointer, {}});
    TreeLayout(t).animate_frame(wrapper, Rect{});
    TreeNodeProps(t).set_canvas_items(wrapper, {CanvasItem{}});
  });
  EXPECT_EQ(calls(),
            (Calls{"animate " + name + " 1 2 30 40 from 0 0", "canvas " + name + " 2 items 0 0",
                   "animate " + name + " 1 2 30 40 from 10 20 animated",
                   "canvas " + name + " 0 items 10 20", "cursor " + name}));
}

}  // namespace
}  // namespace tree_props_test
