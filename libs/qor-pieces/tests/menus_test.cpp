// Menus: the conversion of entries with standard roles, the application's menu declaration, the
// drawn menu panel and popover, and the floating-panel and first-child layouts.

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "leaves_test_support.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_localization/localization.hpp"
#include "qor_pieces/decorators/layout_wraps.hpp"
#include "qor_pieces/menus/app_menus.hpp"
#include "qor_pieces/menus/menu_entry.hpp"
#include "qor_pieces/menus/menu_panel.hpp"
#include "qor_pieces/menus/text_value.hpp"
#include "qor_pieces/structure/floating_panel.hpp"

namespace qor_pieces_test::menus_test {
namespace {

using qor_core::MenuItem;
using qor_core::MenuShortcut;
using qor_pieces::MenuEntry;
using qor_pieces::MenuRole;
namespace menu = qor_core::menu;

// Throws std::bad_variant_access when the item is a submenu or a separator. The result refers into
// `item`, so callers that pass a temporary copy the action out within the same expression.
const menu::Action& action_of(const MenuItem& item) { return std::get<menu::Action>(item.entry); }

// Runs a single entry through the list conversion. The checked `at(0)` throws if the conversion
// yields no item, instead of reading past the end.
MenuItem convert_one(MenuEntry entry) {
  std::vector<MenuEntry> entries;
  entries.push_back(std::move(entry));
  return qor_pieces::convert_menu_entries(std::move(entries)).at(0);
}

// Gives each test a known locale and withdraws the application's menu declaration afterwards, so
// neither carries over into the next test.
class Menus : public LeavesTest {
 protected:
  void SetUp() override {
    LeavesTest::SetUp();
    // Labels are compared as text and two tests switch to French, so each test starts from English
    // again.
    qor_localization::set_locale("en");
  }
  void TearDown() override {
    // Ended before the base teardown, while the fixture the declaration was made under is still in
    // place.
    qor_pieces::end_app_menus();
    LeavesTest::TearDown();
  }
  std::optional<NodeId> by_id(std::string_view id) {
    return qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeElementIds(t).find_by_element_id(id); });
  }
};

// A standard entry gets everything from its role, while an entry that sets its own label or
// shortcut keeps them even with a role attached.
TEST_F(Menus, StandardRolesTakeTheirLabelsShortcutsAndCommands) {
  const menu::Action undo = action_of(convert_one(MenuEntry::standard(MenuRole::Undo)));
  EXPECT_EQ(undo.label, qor_localization::tr("qor_undo"));
  EXPECT_EQ(undo.shortcut, (MenuShortcut{"z", true, false, false, false}));
  EXPECT_EQ(undo.command, qor_core::undo_redo_command_id(false));
  EXPECT_EQ(undo.role, MenuRole::Undo);

  const menu::Action redo = action_of(convert_one(MenuEntry::standard(MenuRole::Redo)));
  // Redo shares undo's key and first flag and differs only in the second flag, so mixing up the
  // two roles would be noticed here.
  EXPECT_EQ(redo.shortcut, (MenuShortcut{"z", true, true, false, false}));

  // The entry's own shortcut and label win.
  const menu::Action own = action_of(convert_one(MenuEntry::item(std::string("Add"))
                                                     .with_role(MenuRole::Cut)
                                                     .shortcut({"n", true, false, false, false})));
  EXPECT_EQ(own.label, "Add");
  EXPECT_EQ(own.shortcut, (MenuShortcut{"n", true, false, false, false}));

  // These roles convert without a command of the application: the id 0 means that there is none.
  for (MenuRole role : {MenuRole::Delete, MenuRole::Quit, MenuRole::Minimize, MenuRole::Close,
                        MenuRole::Fullscreen}) {
    SCOPED_TRACE(static_cast<int>(role));
    EXPECT_EQ(action_of(convert_one(MenuEntry::standard(role))).command, 0U);
  }
}

TEST_F(Menus, AHandlerWinsOverTheRoleAndCommandlessRolesAreDisabled) {
  auto ran = std::make_shared<int>(0);
  const menu::Action about = action_of(convert_one(
      MenuEntry::standard(MenuRole::About).action(qor::share_fn<void()>([ran] { ++*ran; }))));
  // The handler was registered under an id of its own. The check stops the test before an id of 0
  // could be activated.
  ASSERT_NE(about.command, 0U);
  qor_core::menu_activate(about.command);
  EXPECT_EQ(*ran, 1);

  // With the new-window command cleared, that role has nothing to run and converts as disabled, as
  // does the update role, which was given no handler.
  qor_core::set_new_window_command_id(0);
  EXPECT_EQ(action_of(convert_one(MenuEntry::standard(MenuRole::NewWindow))).enabled, 0);
  EXPECT_EQ(action_of(convert_one(MenuEntry::standard(MenuRole::CheckForUpdates))).enabled, 0);
}

TEST_F(Menus, SeparatorsSubmenusAndChecksConvert) {
  std::vector<MenuEntry> children;
  children.push_back(MenuEntry::item(std::string("On")).checked(true));
  children.push_back(MenuEntry::divider());
  MenuEntry sub = MenuEntry::submenu(std::string("View"), std::move(children));
  // The slot is set on the entry directly and has to arrive as the role of the converted submenu.
  sub.menu_slot = qor_core::MenuBarRole::View;
  const MenuItem item = convert_one(std::move(sub));
  const auto& submenu = std::get<menu::Submenu>(item.entry);
  EXPECT_EQ(submenu.label, "View");
  EXPECT_EQ(submenu.role, qor_core::MenuBarRole::View);
  // The children are indexed below, so a wrong count must end the test here.
  ASSERT_EQ(submenu.entries.size(), 2U);
  EXPECT_EQ(action_of(submenu.entries[0]).checked, true);
  EXPECT_TRUE(std::holds_alternative<menu::Separator>(submenu.entries[1].entry));
}

// Each case declares a menu in English, switches to French and counts the declarations. The fixed
// label stays at the first one; undo's label is looked up by locale, so it reaches two.
TEST_F(Menus, TheMenuBarIsDeclaredAgainOnlyWhenALabelChanged) {
  struct Case {
    const char* name;
    MenuEntry entry;
    int declarations_after_switch;
  };
  std::vector<Case> cases;
  cases.push_back({"fixed label with a handler",
                   MenuEntry::item(std::string("Add")).action(qor::share_fn<void()>([] {})), 1});
  cases.push_back({"standard undo", MenuEntry::standard(MenuRole::Undo), 2});
  // Taken by mutable reference because the entry is moved out of the case further down.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case ended in French. Without going back to English and settling first, the
    // later switch would change nothing and undo would stay at one declaration.
    qor_localization::set_locale("en");
    settle();
    auto declared = std::make_shared<std::vector<std::vector<MenuItem>>>();
    std::vector<MenuEntry> entries;
    entries.push_back(std::move(c.entry));
    qor_pieces::declare_app_menus(
        std::move(entries), qor::share_fn<void(std::vector<MenuItem>)>(
                                [declared](std::vector<MenuItem> m) { declared->push_back(m); }));
    // The first declaration arrives during the call itself, before anything settles.
    EXPECT_EQ(declared->size(), 1U);
    qor_localization::set_locale("fr");
    // The switch only marks work as due; settling lets a second declaration happen before the
    // count is read.
    settle();
    EXPECT_EQ(static_cast<int>(declared->size()), c.declarations_after_switch);
  }
}

// Both declarations follow the locale through the undo label. After the switch the first still
// stands at 1, its initial call, while the second has 1 + 1 = 2. A first declaration left alive
// would have counted 2 as well.
TEST_F(Menus, ASecondDeclarationDisposesTheFirst) {
  auto first = std::make_shared<int>(0);
  auto second = std::make_shared<int>(0);
  std::vector<MenuEntry> entries;
  entries.push_back(MenuEntry::standard(MenuRole::Undo));
  // The entries are passed as a copy here because the second declaration uses the same list.
  qor_pieces::declare_app_menus(entries, qor::share_fn<void(std::vector<MenuItem>)>(
                                             [first](std::vector<MenuItem>) { ++*first; }));
  qor_pieces::declare_app_menus(entries, qor::share_fn<void(std::vector<MenuItem>)>(
                                             [second](std::vector<MenuItem>) { ++*second; }));
  qor_localization::set_locale("fr");
  settle();
  EXPECT_EQ(*first, 1);
  EXPECT_EQ(*second, 2);
}

// Two submenus of two items each: keyed row ids in order across the levels, check prefixes,
// dimmed rows that do not react, and a tap that closes the menu before running the command.
TEST_F(Menus, TheDrawnPanelNumbersItsRowsAndRunsTheTappedCommand) {
  auto ran = std::make_shared<std::vector<std::string>>();
  auto handler = [ran](std::string name) {
    return qor::share_fn<void()>([ran, name] { ran->push_back(name); });
  };
  std::vector<MenuEntry> first;
  first.push_back(MenuEntry::item(std::string("One")).checked(true).action(handler("one")));
  first.push_back(MenuEntry::item(std::string("Two")).checked(false).action(handler("two")));
  std::vector<MenuEntry> second;
  second.push_back(MenuEntry::item(std::string("Three")).enabled_when(false).action(handler("3")));
  // It has neither a handler nor a role, so it converts without a command and cannot be activated,
  // although it is not disabled explicitly.
  second.push_back(MenuEntry::item(std::string("Four")));
  std::vector<MenuEntry> top;
  top.push_back(MenuEntry::submenu(std::string("A"), std::move(first)));
  top.push_back(MenuEntry::submenu(std::string("B"), std::move(second)));
  std::vector<MenuItem> records = qor_pieces::convert_menu_entries(std::move(top));

  // The signal holds a value while the menu is open; a tap that runs a command empties it, which
  // is what the last check reads.
  auto presentation = qor_pieces::PresentationSignal::create(std::string("menu"));
  // Forgets earlier log lines so that the opacity count below covers this panel alone.
  clear_calls();
  qor_reactive::with_owner(owner, [&] {
    qor_core::build_any(qor_pieces::build_menu_panel(records, presentation, {10, 10}), root());
  });
  settle();
  std::vector<std::string> texts;
  for (const auto& label : seen().labels) texts.push_back(label.text);
  // A checked item starts with a check mark and an en space, an unchecked one with two en spaces
  // in its place. Items that never set a check state, such as Three, get no prefix.
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "\u2713\u2002One", "\u2002\u2002Two", "B",
                                             "Three", "Four"}));
  std::vector<NodeId> rows;
  // Submenu titles take no number and the count does not restart in B: One is 0, Two 1, Three 2
  // and Four 3.
  for (int i = 0; i < 4; ++i) {
    const std::optional<NodeId> row = by_id(fmt::format("qor_menu_item:{}", i));
    ASSERT_TRUE(row.has_value()) << i;
    rows.push_back(*row);
  }
  // Two titles at 0.55 and two rows that do not react (disabled, no command) at 0.45.
  EXPECT_EQ(calls_starting("opacity ").size(), 4U);

  // The inert rows are tapped first, while the menu is still open: neither may run anything or
  // close it. Tapping them after row 1 would prove nothing about closing.
  dispatch(rows[2], qor_core::TreeEvent::Tapped{1, 1});
  dispatch(rows[3], qor_core::TreeEvent::Tapped{1, 1});
  settle();
  EXPECT_TRUE(ran->empty());
  EXPECT_TRUE(presentation.get_untracked().has_value());

  dispatch(rows[1], qor_core::TreeEvent::Tapped{1, 1});
  settle();
  EXPECT_EQ(*ran, (std::vector<std::string>{"two"}));
  EXPECT_FALSE(presentation.get_untracked().has_value());
}

// Rows are inset by 5 above and below and by 12 per level at both sides; rows that cannot be
// activated are shown at 0.45, submenu titles at 0.55, tappable rows at full opacity.
TEST_F(Menus, DrawnRowsAreInsetByLevelAndDimmedByKind) {
  // One shared handler serves all active rows, since only their look is examined. Top gets none
  // and Off is disabled, which covers both ways for a row to be dimmed to 0.45.
  auto action = qor::share_fn<void()>([] {});
  std::vector<MenuEntry> deepest;
  deepest.push_back(MenuEntry::item(std::string("Deep")).action(action));
  deepest.push_back(MenuEntry::item(std::string("Off")).enabled_when(false).action(action));
  std::vector<MenuEntry> middle;
  middle.push_back(MenuEntry::item(std::string("One")).action(action));
  middle.push_back(MenuEntry::submenu(std::string("B"), std::move(deepest)));
  std::vector<MenuEntry> top;
  top.push_back(MenuEntry::item(std::string("Top")));
  top.push_back(MenuEntry::submenu(std::string("A"), std::move(middle)));
  auto presentation = qor_pieces::PresentationSignal::create(std::string("menu"));
  clear_calls();
  qor_reactive::with_owner(owner, [&] {
    qor_core::build_any(qor_pieces::build_menu_panel(
                            qor_pieces::convert_menu_entries(std::move(top)), presentation, {0, 0}),
                        root());
  });
  settle();

  struct Row {
    std::string text;
    double inset;
    std::string opacity;  // empty: none set
  };
  // The inset is 12 times the level, counted from 1: Top and A at 12, One and B at 24, Deep and
  // Off at 36. A title is inset like its sibling items, not like its children.
  const Row expected[] = {{"Top", 12, "0.45"}, {"A", 12, "0.55"}, {"One", 24, ""},
                          {"B", 24, "0.55"},   {"Deep", 36, ""},  {"Off", 36, "0.45"}};
  std::vector<NodeId> labels;
  // Recovers the label nodes from the creation log. They come in creation order, the same order in
  // which the label texts were recorded, so one index serves both lists.
  for (const std::string& line : calls_starting("create ")) {
    unsigned index = 0;
    unsigned version = 0;
    char kind[32] = {};
    // The width of 31 leaves room for the terminator in the 32-byte buffer, and requiring three
    // matches drops lines of another shape.
    if (std::sscanf(line.c_str(), "create %uv%u %31s", &index, &version, kind) == 3 &&
        std::string_view(kind) == "qor.label") {
      // The log prints the index before the version, but the node id takes the version first.
      labels.push_back(NodeId{version, index});
    }
  }
  // Both sizes are checked before the loop, which indexes the two lists by the position in the
  // table.
  ASSERT_EQ(labels.size(), std::size(expected));
  ASSERT_EQ(seen().labels.size(), std::size(expected));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Row& row = expected[i];
    SCOPED_TRACE(row.text);
    EXPECT_EQ(seen().labels[i].text, row.text);
    const qor_core::Rect place = frame(labels[i]);
    EXPECT_EQ(place.x, row.inset);
    // Each label is expected at 5, not at a growing offset, because its frame is relative to what
    // encloses it and not to the whole panel.
    EXPECT_EQ(place.y, 5);
    std::string opacity;
    // The opacity is set on a node wrapped around the label, so the search climbs from the parent
    // to the root. An empty result means that no ancestor was dimmed.
    for (std::optional<NodeId> above = parent(labels[i]); above; above = parent(*above)) {
      // The space after the name keeps a node from matching another whose name merely starts the
      // same way.
      for (const std::string& line : calls_starting("opacity " + name(*above) + " ")) {
        opacity = line.substr(line.rfind(' ') + 1);
      }
    }
    EXPECT_EQ(opacity, row.opacity);
  }
}

TEST_F(Menus, TheDrawnPanelFollowsDarkMode) {
  std::vector<qor_core::ContainerProps> containers;
  // Replaces the script's props hook for this test and collects the props of containers only;
  // other kinds fail the cast and are ignored.
  script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
      [&containers](std::string_view, qor::AnyRef props) {
        if (const auto* p = props.get_if<qor_core::ContainerProps>()) containers.push_back(*p);
      });
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    script().dark = dark;
    // The script only holds the answer; the refresh makes the core read it, and it has to happen
    // before the panel is built.
    qor_core::refresh_dark_mode();
    // Drops what the light pass recorded, so the dark pass cannot succeed on old props.
    containers.clear();
    auto presentation = qor_pieces::PresentationSignal::create(std::string("menu"));
    qor_reactive::with_owner(owner, [&] {
      // A menu without items still draws its surface, which is all that is needed here.
      qor_core::build_any(qor_pieces::build_menu_panel({}, presentation, {0, 0}), root());
    });
    const qor_core::Color expected =
        dark ? qor_pieces::kMenuPanelDark : qor_pieces::kMenuPanelLight;
    bool surface = false;
    bool rounded = false;
    // The two flags are gathered separately, so the colour and the radius may sit on different
    // containers.
    for (const auto& props : containers) {
      surface = surface || props.background == expected;
      rounded = rounded || props.corner_radius == qor_pieces::kMenuPanelRadius;
    }
    EXPECT_TRUE(surface);
    EXPECT_TRUE(rounded);
  }
  // The hook refers to the local list of containers, so it is removed before that list goes out of
  // scope.
  script().on_props = nullptr;
}

// A panel 220 wide (its probe answers that width) asked for at several places in a 600 by 400
// area; a 0 by 0 node leaves the asked position as it is.
TEST_F(Menus, TheFloatingPanelStaysInsideItsArea) {
  struct Case {
    double width, height, x, y;
    qor_core::Rect expected;
  };
  // An overflowing position is pulled back by the panel's size: x 500 becomes 600 - 220 = 380, and
  // y 390 becomes 400 - 50 = 350. Negative coordinates become 0. In the last case the area has no
  // size, so x stays at 500 instead of being forced to the edge.
  for (const Case& c :
       {Case{600, 400, 500, 10, {380, 10, 220, 50}}, Case{600, 400, -10, -5, {0, 0, 220, 50}},
        Case{600, 400, 100, 390, {100, 350, 220, 50}}, Case{0, 0, 500, 10, {500, 10, 220, 50}}}) {
    SCOPED_TRACE(c.x);
    auto base = std::make_shared<ProbeLayout>(qor_core::Size{10, 10});
    auto panel = std::make_shared<ProbeLayout>(qor_core::Size{220, 50});
    auto nodes = std::make_shared<std::vector<NodeId>>();
    // Each modifier appends the node it is applied to, giving the order base, panel, outer frame
    // that the indexes below rely on.
    auto note = [nodes] {
      return qor_pieces::NodeModifier([nodes](NodeId n) { nodes->push_back(n); });
    };
    qor_reactive::with_owner(owner, [&] {
      qor_core::build_any(
          qor_pieces::decorate(qor_pieces::FloatingPanel(Probe(base).push_inner(note()).into_any(),
                                                         Probe(panel).push_inner(note()).into_any(),
                                                         {c.x, c.y}))
              .frame(qor_pieces::FrameSpec{c.width, c.height, false})
              .push_outer(note())
              .into_any(),
          root());
    });
    ASSERT_EQ(nodes->size(), 3U);
    // The base asks for only 10 by 10 but is given the whole area. The case without a size has no
    // such area to compare with.
    if (c.width > 0) {
      EXPECT_EQ(frame((*nodes)[0]), (qor_core::Rect{0, 0, c.width, c.height}));
    }
    EXPECT_EQ(frame((*nodes)[1]), c.expected);
    EXPECT_TRUE(panel->was_proposed_width(220.0));
    // Takes this case's tree off the root, so the next one is laid out without it.
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach((*nodes)[2]); });
  }
}

// The node takes the first child's 70 by 30 as its own size. The other two would like 50 by 50 but
// end up with empty frames at the origin.
TEST_F(Menus, AFirstChildLayoutGivesLaterChildrenNoRoom) {
  auto first = std::make_shared<ProbeLayout>(qor_core::Size{70, 30});
  auto other = std::make_shared<ProbeLayout>(qor_core::Size{50, 50});
  const NodeId node = qor_core::add_layout_node(
      root(), std::make_shared<const qor_pieces::FirstChildLayout>(), {}, 0);
  const NodeId a = Probe(first).build(node);
  const NodeId b = Probe(other).build(node);
  const NodeId c = Probe(other).build(node);
  // The children were added one by one to an existing node, so the frames are read only after a
  // layout pass over all three.
  qor_core::relayout();
  EXPECT_EQ(frame(node).width, 70);
  EXPECT_EQ(frame(node).height, 30);
  EXPECT_EQ(frame(a), (qor_core::Rect{0, 0, 70, 30}));
  EXPECT_EQ(frame(b), (qor_core::Rect{0, 0, 0, 0}));
  EXPECT_EQ(frame(c), (qor_core::Rect{0, 0, 0, 0}));
}

}  // namespace
}  // namespace qor_pieces_test::menus_test

namespace qor_pieces_test::menus_test {
namespace {

TEST(TextValues, ResolveToOwnedTextsOrTheSymbol) {
  using qor_pieces::resolve_text_value;
  using Resolved = std::variant<std::string, std::uint8_t>;
  // Comparing whole variants checks the kind as well as the value: a symbol has to stay a symbol
  // and not turn into text.
  EXPECT_EQ(resolve_text_value(std::uint8_t{43}, false), Resolved(std::uint8_t{43}));
  // The view comes back as a string of its own, so the result does not depend on the viewed
  // characters staying alive.
  EXPECT_EQ(resolve_text_value(std::string_view("Done"), false), Resolved(std::string("Done")));
  EXPECT_EQ(resolve_text_value(std::string("Owned"), true), Resolved(std::string("Owned")));
  // A function is called during the resolution, and the text it returns at that moment is the
  // result.
  EXPECT_EQ(
      resolve_text_value(qor::share_fn<std::string()>([] { return std::string("Now"); }), false),
      Resolved(std::string("Now")));
}

}  // namespace
}  // namespace qor_pieces_test::menus_test
