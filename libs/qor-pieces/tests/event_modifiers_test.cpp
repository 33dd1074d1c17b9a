// The identity and event modifiers on the recording backend: element ids, taps, the destructive
// style, accessibility records, links without text links and context menus (native and drawn).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "leaves_test_support.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/decorators/accessibility_patches.hpp"
#include "qor_pieces/decorators/event_modifiers.hpp"
#include "qor_pieces/leaves/button.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/menus/menu_panel.hpp"

namespace qor_pieces_test::event_modifiers_test {
namespace {

using qor_core::TreeEvent;
using qor_pieces::AccessibilitySpec;
using qor_pieces::MenuEntry;
using qor_pieces::Source;

// The name `row` becomes the prefix of ids built from this declaration: with the key `a b/c` the
// id is `row:a%20b%2Fc`.
constexpr qor_core::ElementIdDecl kRowDecl{"row", "qor-pieces", "0.1.0", {}, 0, true};

// Tests look at a node from two sides: the tree answers what the node now holds, and the backend's
// recorded calls answer how often it was told. Both are needed, because a modifier may leave the
// right value behind and still send it more often than it should.
class Modifiers : public LeavesTest {
 protected:
  std::optional<std::string> element_id(NodeId node) {
    return qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeElementIds(t).element_id(node); });
  }
  // Answers a copy of the record as it is at the call. A test that changes a signal has to settle
  // and call this again, since an earlier answer does not follow the node.
  std::optional<qor_core::AccessibilityInfo> accessibility(NodeId node) {
    return qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeAccessibility(t).accessibility(node); });
  }
  // Each element id set reaches the backend as one accessibility update of the widget.
  std::size_t id_updates(NodeId node) const {
    return calls_starting("accessibility " + name(node)).size();
  }
  // A menu with the single entry `Open`, whose action adds one to `runs`. Both closures hold the
  // counter by shared pointer, so each conversion of the menu counts into the same integer,
  // whichever opening the entry came from. The position is ignored.
  static qor_pieces::MenuBuilder counting_menu(std::shared_ptr<int> runs) {
    return qor::share_fn<std::vector<MenuEntry>(double, double)>([runs](double, double) {
      std::vector<MenuEntry> entries;
      entries.push_back(
          MenuEntry::item(std::string("Open")).action(qor::share_fn<void()>([runs] { ++*runs; })));
      return entries;
    });
  }
};

// The space and the slash are percent-encoded while the underscore passes unchanged. Writing an
// equal key must not reach the backend, and a different key must reach it exactly once.
TEST_F(Modifiers, AKeyedIdEncodesItsKeyAndIsNotSetAgainForTheSameKey) {
  auto key = qor_reactive::Signal<std::string>::create("a b/c");
  const NodeId node = build(TestLabel("x").keyed_id(kRowDecl, key));
  EXPECT_EQ(element_id(node), "row:a%20b%2Fc");
  // Drops the calls made by the build, so that the counts below cover only the two later writes.
  clear_calls();
  key.set("a b/c");
  settle();
  EXPECT_EQ(id_updates(node), 0U);
  key.set("a b_c");
  settle();
  EXPECT_EQ(element_id(node), "row:a%20b_c");
  EXPECT_EQ(id_updates(node), 1U);
}

// Three events are dispatched but only the tap may count. One gesture registration is expected for
// the node, however many taps follow.
TEST_F(Modifiers, ATapRunsItsHandlerOncePerTapAndNotForOtherEvents) {
  auto taps = std::make_shared<int>(0);
  const NodeId node = build(TestLabel("x").on_tap([taps] { ++*taps; }));
  EXPECT_EQ(calls_starting("gestures " + name(node)).size(), 1U);
  dispatch(node, TreeEvent::Tapped{3, 4});
  dispatch(node, TreeEvent::Clicked{});
  dispatch(node, TreeEvent::LongPressed{3, 4});
  EXPECT_EQ(*taps, 1);
  // The handler lives as long as the owner that was current at the build. Once that owner is
  // disposed, a further tap must leave the count at 1. A new owner takes its place so that `owner`
  // does not go on naming a disposed one.
  qor_reactive::dispose_owner(owner);
  owner = qor_reactive::create_child_owner();
  dispatch(node, TreeEvent::Tapped{3, 4});
  EXPECT_EQ(*taps, 1);
}

// Positions must arrive unrounded and in the order of the taps. The long press between them is
// left out, so three events give two pairs.
TEST_F(Modifiers, ATapAtHandlerGetsWhereTheTapLanded) {
  auto taps = std::make_shared<std::vector<std::pair<double, double>>>();
  const NodeId node =
      build(TestLabel("x").on_tap_at([taps](double x, double y) { taps->emplace_back(x, y); }));
  EXPECT_EQ(calls_starting("gestures " + name(node)).size(), 1U);
  dispatch(node, TreeEvent::Tapped{3, 4.5});
  dispatch(node, TreeEvent::LongPressed{7, 8});
  dispatch(node, TreeEvent::Tapped{0, 10});
  EXPECT_EQ(*taps, (std::vector<std::pair<double, double>>{{3, 4.5}, {0, 10}}));
}

// The warning is advice and not a refusal: the handler is attached all the same, and the tap after
// it still counts.
TEST_F(Modifiers, ATapOnANativeButtonWarnsAndStillWorks) {
  auto taps = std::make_shared<int>(0);
  const NodeId node = build(qor_pieces::Button(std::string("Go")).on_tap([taps] { ++*taps; }));
  EXPECT_TRUE(log->contains("tap gesture attached to native button"));
  dispatch(node, TreeEvent::Tapped{1, 1});
  EXPECT_EQ(*taps, 1);
}

// The mark is not read directly. The backend is scripted to replace widgets, and a later change of
// `selectable` then logs a message that speaks of the tweak; that message is the evidence that
// `destructive(false)` marked the node.
TEST_F(Modifiers, DestructiveWithTheFlagClearStillMarksTheNodeTweaked) {
  const NodeId node = build(TestLabel("x").destructive(false));
  // Set only after the build, so the replacement concerns the property change that follows and not
  // the node's creation.
  script().replace_widgets = true;
  qor_core::with_tree(
      [&](qor_core::Tree& t) { qor_core::TreeNodeProps(t).selectable(node, true); });
  EXPECT_TRUE(log->contains("BEFORE the tweak"));
}

// The given string is the whole id, with no declared name put in front. The second half uses the
// same logged message as the `destructive` test to show that naming a node this way counts as a
// tweak.
TEST_F(Modifiers, ADynamicIdNamesTheNodeAndMarksItTweaked) {
  const NodeId node = build(TestLabel("x").dynamic_id("item:42"));
  EXPECT_EQ(element_id(node), "item:42");
  script().replace_widgets = true;
  qor_core::with_tree(
      [&](qor_core::Tree& t) { qor_core::TreeNodeProps(t).selectable(node, true); });
  EXPECT_TRUE(log->contains("BEFORE the tweak"));
}

// The role and the level come from the fixed `info`, the label and the selected state from
// signals. A later change of the signals must update their own fields and leave the fixed part in
// place.
TEST_F(Modifiers, AccessibilityMergesTheStaticPartAndFollowsReactiveFields) {
  auto label = qor_reactive::Signal<std::string>::create("Items");
  auto selected = qor_reactive::Signal<bool>::create(false);
  AccessibilitySpec spec;
  spec.info.role = qor_core::AccessibilityRole::Heading;
  spec.info.heading_level = 1;
  spec.label = Source<std::string>::reactive([label] { return label.get(); });
  // A state of false is reported as `NotSelected`, which is a stated answer and differs from
  // `Unset`, the value of a record that says nothing about selection.
  spec.state = Source<bool>::reactive([selected] { return selected.get(); });
  const NodeId node = build(TestLabel("x").accessibility(std::move(spec)));
  auto info = accessibility(node);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->role, qor_core::AccessibilityRole::Heading);
  EXPECT_EQ(info->heading_level, 1);
  EXPECT_EQ(info->label, "Items");
  EXPECT_EQ(info->selected, qor_core::SelectedState::NotSelected);
  label.set("Éléments");
  selected.set(true);
  // The record is read again after settling, because `info` is a copy taken before the signals
  // changed.
  settle();
  info = accessibility(node);
  EXPECT_EQ(info->label, "Éléments");
  EXPECT_EQ(info->selected, qor_core::SelectedState::Selected);
  EXPECT_EQ(info->role, qor_core::AccessibilityRole::Heading);
}

// A one-text patch merged into a full record replaces that text and nothing else: no other
// text, no role or level, no flag and not the selected state.
TEST(AccessibilityPatches, EachSetsOneTextAndLeavesTheRestOfTheRecord) {
  using Info = qor_core::AccessibilityInfo;
  // Fills the texts, the role, the level, both flags and the selected state, so that a merge which
  // cleared one of them would make `merged` differ from `expected`.
  const Info record{"label",
                    "description",
                    "value",
                    "id",
                    qor_core::AccessibilityRole::Heading,
                    2,
                    true,
                    true,
                    qor_core::SelectedState::Selected};
  struct Case {
    Info patch;
    // Points at the text that the patch should set. It lets one loop build the expected records
    // for the three patches by writing `new` through the same pointer.
    std::optional<std::string> Info::*field;
  };
  const Case cases[] = {
      {qor_pieces::accessibility_label_patch("new"), &Info::label},
      {qor_pieces::accessibility_description_patch("new"), &Info::description},
      {qor_pieces::accessibility_value_text_patch("new"), &Info::value_text},
  };
  for (const Case& c : cases) {
    Info only_text;
    only_text.*c.field = "new";
    // Compared with an otherwise default record, the patch must carry its one text and nothing
    // more. A patch that also filled another field would overwrite that field in the merge below.
    EXPECT_EQ(c.patch, only_text);
    EXPECT_EQ(c.patch.selected, qor_core::SelectedState::Unset);
    Info merged = record;
    qor_core::merge_accessibility(merged, c.patch);
    Info expected = record;
    expected.*c.field = "new";
    EXPECT_EQ(merged, expected);
  }
}

TEST_F(Modifiers, ALinkWithoutTextLinksIsATappableButtonInTheLinkColour) {
  const NodeId link = build(qor_pieces::Link(qor_pieces::Label("Site"), "https://example.org"));
  // Stops the test when no label was seen, since the next line reads the first element.
  ASSERT_EQ(seen().labels.size(), 1U);
  EXPECT_EQ(seen().labels[0].color, qor_core::ColorChange(qor_core::Rgba{0.0, 0.478, 1.0, 1.0}));
  EXPECT_EQ(accessibility(link)->role, qor_core::AccessibilityRole::Button);
  EXPECT_EQ(calls_starting("gestures " + name(link)).size(), 1U);
  // The whole list of opened addresses is compared, so a tap that opened the link twice would fail
  // as well.
  dispatch(link, TreeEvent::Tapped{1, 1});
  EXPECT_EQ(opened_uris(), (Calls{uri_line("https://example.org")}));
}

// On a node with a native view the native menu serves the request: each opening converts the
// menu in a fresh owner and disposes the previous one, so a shown menu's handler stays valid
// until the next opening. The wrap answers the enclosed node, inside its own node.
TEST_F(Modifiers, ANativeContextMenuKeepsTheShownMenusHandlersUntilTheNextOpening) {
  auto runs = std::make_shared<int>(0);
  const NodeId label = build(TestLabel("x").context_menu(counting_menu(runs)));
  EXPECT_NE(parent(label), root());
  EXPECT_EQ(calls_starting("context-menu-fn " + name(label)).size(), 1U);
  // Plays the part of the backend opening the menu: it fetches the builder registered for the
  // label, runs it at (0, 0) and answers the command of the first entry. Calling it is one
  // opening, so each call also ends the handlers of the call before.
  auto open = [&] {
    auto builder = qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeHandlers(t).context_menu_for(label); });
    return std::get<qor_core::menu::Action>((*builder)(0, 0).at(0).entry).command;
  };
  const qor_core::CommandId first = open();
  // A secondary click also raises a context-menu request: it must not open a second menu.
  dispatch(label, TreeEvent::ContextMenuRequested{5, 5, 0, 0});
  settle();
  // The first command must still run here. Had the request above converted the menu again, its
  // owner would have been replaced and this command would have lost its handler.
  qor_core::menu_activate(first);
  EXPECT_EQ(*runs, 1);
  const qor_core::CommandId second = open();
  // The second opening disposed the owner of the first conversion, and the command registered
  // under it went with it.
  EXPECT_FALSE(qor_core::menu_handler(first).has_value());
  qor_core::menu_activate(second);
  EXPECT_EQ(*runs, 2);
  // No third opening follows, so the last menu's handlers have to end with the owner of the build;
  // otherwise the second command would stay registered after its piece is gone.
  qor_reactive::dispose_owner(owner);
  owner = qor_reactive::create_child_owner();
  EXPECT_FALSE(qor_core::menu_handler(second).has_value());
}

// The native menu hands the pointer position of the press to the application's builder.
TEST_F(Modifiers, ANativeContextMenuBuilderSeesThePointerPosition) {
  auto seen_at = std::make_shared<std::vector<std::pair<double, double>>>();
  const NodeId label = build(TestLabel("x").context_menu(
      qor::share_fn<std::vector<MenuEntry>(double, double)>([seen_at](double x, double y) {
        seen_at->emplace_back(x, y);
        // An empty menu is enough, because only the arguments of the call are under test.
        return std::vector<MenuEntry>{};
      })));
  auto builder = qor_core::with_tree(
      [&](qor_core::Tree& t) { return qor_core::TreeHandlers(t).context_menu_for(label); });
  ASSERT_TRUE(builder);
  EXPECT_TRUE((*builder)(12.5, 40).empty());
  EXPECT_EQ(*seen_at, (std::vector<std::pair<double, double>>{{12.5, 40}}));
}

// A node without a native view gets the drawn popover at the request's position.
TEST_F(Modifiers, ADrawnContextMenuOpensAtTheRequestAndItsRowRunsTheHandler) {
  auto runs = std::make_shared<int>(0);
  auto probe = std::make_shared<ProbeLayout>(qor_core::Size{300, 200});
  const NodeId anchor = build(Probe(probe).context_menu(counting_menu(runs)));
  // No menu function is registered with the backend for this node, which is what leaves the
  // request to the drawn popover.
  EXPECT_TRUE(calls_starting("context-menu-fn").empty());
  const NodeId wrap = *parent(anchor);
  EXPECT_EQ(child_count(wrap), 2U);  // the anchor, and the popover's node
  // The backend reports the end of the cover's dismissal.
  std::optional<NodeId> cover;
  // The closed menu's row is looked for only after this event, because the cover's content is
  // expected to be gone once the dismissal has ended. The assertion returns from the lambda alone,
  // not from the test.
  auto dismissed = [&] {
    ASSERT_TRUE(cover.has_value());
    dispatch(*cover, TreeEvent::CoverClosed{});
    settle();
  };
  dispatch(anchor, TreeEvent::ContextMenuRequested{40, 30, 0, 0});
  settle();
  // Rows are found by their element id, numbered from 0, so this is the `Open` entry of the
  // counting menu.
  const auto row = qor_core::with_tree([&](qor_core::Tree& t) {
    return qor_core::TreeElementIds(t).find_by_element_id("qor_menu_item:0");
  });
  ASSERT_TRUE(row.has_value());
  // Climbs from the row through its ancestors and answers the nearest node of kind `qor.cover`.
  // Reaching a node without a parent ends the walk with no answer.
  cover = qor_core::with_tree([&](qor_core::Tree& t) -> std::optional<NodeId> {
    for (std::optional<NodeId> up = qor_core::TreeStructure(t).parent(*row); up;
         up = qor_core::TreeStructure(t).parent(*up)) {
      if (qor_core::TreeStructure(t).kind(*up) == "qor.cover") return up;
    }
    return std::nullopt;
  });
  EXPECT_EQ(parent(*cover), std::optional<NodeId>(wrap)) << "the popover's cover";
  dispatch(*row, TreeEvent::Tapped{1, 1});
  settle();
  EXPECT_EQ(*runs, 1);
  // The tap closed the menu.
  dismissed();
  EXPECT_FALSE(qor_core::with_tree([&](qor_core::Tree& t) {
                 return qor_core::TreeElementIds(t).find_by_element_id("qor_menu_item:0");
               }).has_value());

  // Opened again, a tap on the backdrop (the floating panel's first child) closes it unrun.
  dispatch(anchor, TreeEvent::ContextMenuRequested{40, 30, 0, 0});
  settle();
  // Looked up anew, since the row of the first opening was removed when that menu closed.
  NodeId at = *qor_core::with_tree([&](qor_core::Tree& t) {
    return qor_core::TreeElementIds(t).find_by_element_id("qor_menu_item:0");
  });
  std::optional<NodeId> backdrop;
  // Climbs from the row until an ancestor has exactly two children and the path came up through
  // the second; the first child is then the backdrop. When the path came through the first child,
  // the walk goes on. The step moves `at` before asking for its parent, so `at` is the child of
  // `up` whenever the body runs.
  for (std::optional<NodeId> up = parent(at); up && !backdrop; at = *up, up = parent(at)) {
    const NodeId first = *qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeStructure(t).first_child(*up); });
    if (child_count(*up) == 2 && first != at) backdrop = first;
  }
  ASSERT_TRUE(backdrop.has_value());
  dispatch(*backdrop, TreeEvent::Tapped{5, 5});
  settle();
  // The event goes to the cover node found during the first opening; it is not looked up a second
  // time.
  dismissed();
  // Still the one run from the first opening: closing by the backdrop must not run the entry.
  EXPECT_EQ(*runs, 1);
  EXPECT_FALSE(qor_core::with_tree([&](qor_core::Tree& t) {
                 return qor_core::TreeElementIds(t).find_by_element_id("qor_menu_item:0");
               }).has_value());
}

}  // namespace
}  // namespace qor_pieces_test::event_modifiers_test
