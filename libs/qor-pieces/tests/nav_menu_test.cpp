// The nav menu piece: the props it hands the backend, the row choice with its navigation value
// and content-list check, the reorder and regroup rules on native moves and automation's moves,
// and the shown state that follows the application's flag.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nav/nav_menu.hpp"
#include "nav/nav_sections.hpp"
#include "nav_pieces_test_support.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/update_records.hpp"
#include "qor_reactive/binding.hpp"

namespace qor_pieces_test::nav_menu_test {
namespace {

using qor_core::TreeEvent;
using P = qor_core::NavPresentation;
using qor_pieces::NavMenu;
using qor_pieces::NavSection;
using qor_pieces::NavSectionState;
using qor_pieces::RegroupPlan;
using qor_pieces::ReorderSpec;
using qor_pieces::RowMobility;
using qor_pieces::SectionValue;

// Puts a value in a BorrowCell behind a shared_ptr. Copying the result copies the pointer only, so
// a menu and the fixture hold the same value, and a test can change it through its own copy.
template <class T>
qor_pieces::SharedCell<T> cell(T value) {
  return std::make_shared<qor::BorrowCell<T>>(std::move(value));
}

SectionValue section(std::string key) { return SectionValue(std::move(key)); }

// Fixture for a menu with three sections: welcome, items and notes. It records what the menu
// reports to the navigation observer and which updates reach the scripted backend. Tests act
// through choose() or dispatch() and then read reported(), shown() and nav_commands().
class NavMenus : public NavPiecesTest {
 protected:
  // One call of the navigation observer, held as owned strings. A missing title stays nullopt, so
  // it compares unequal to an empty title.
  struct Reported {
    std::string key;
    std::optional<std::string> title;
    friend bool operator==(const Reported&, const Reported&) = default;
  };

  // The callbacks capture copies of the shared vectors instead of the fixture, so the lists they
  // write to live as long as the callbacks do.
  void SetUp() override {
    NavPiecesTest::SetUp();
    qor_core::set_nav_observer(
        qor::share_fn<void(std::string_view, std::optional<std::string_view>)>(
            [reported = reported_](std::string_view key, std::optional<std::string_view> title) {
              // The observer receives string views, which are copied here because the test reads
              // them long after the call.
              reported->push_back(
                  {std::string(key), title ? std::optional<std::string>(*title) : std::nullopt});
            }));
    // Sorts two kinds of update into separate lists and drops the rest. Order is kept within each
    // list, but nothing records how the two interleave.
    script().on_update = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [seen = shown_, nav = nav_commands_](std::string_view, qor::AnyRef update) {
          if (const auto* u = update.get_if<qor_core::NavMenuShown>()) seen->push_back(u->shown);
          if (const auto* u = update.get_if<qor_core::NavCommand>()) nav->push_back(*u);
        });
    // The empty key matches none of the three sections, so the first row a test chooses is a real
    // change of selection.
    selection = qor_reactive::with_owner(
        owner, [] { return qor_reactive::Signal<SectionValue>::create(section("")); });
    // The order here has to match the sections and titles cells below, because a row number is
    // used as an index into all of them. Items also opens the "Work" group, so a header stands
    // above row 1 without shifting the row numbers.
    nav_state->sections = {NavSection(section("welcome"), "Welcome"),
                           NavSection(section("items"), "Items")
                               .opens_group(std::string("work"), std::string("Work"))
                               .tints(qor_core::Rgba{1, 0, 0, 1}, qor_core::Rgba{0, 0, 1, 1}),
                           NavSection(section("notes"), "Notes")};
  }
  // The observer goes first, so nothing that happens during the base teardown is recorded as a
  // report.
  void TearDown() override {
    qor_core::set_nav_observer(nullptr);
    NavPiecesTest::TearDown();
  }

  // Each call gives a new menu wired to the same cells and selection, so menus built one after
  // another in a test share that state. The caller may still set fields before passing the menu to
  // build(). The dismissal's gate, predicate and on_select keep their defaults here.
  NavMenu menu(ReorderSpec arrangement = {}) {
    NavMenu m;
    m.arrangement = std::move(arrangement);
    m.columns = section_table();
    m.node_slot = node_slot;
    m.nav_state = nav_state;
    m.sections = sections;
    m.titles = titles;
    m.selection = selection;
    m.dismiss.mode = mode;
    m.dismiss.nav = kind_node("qor.nav");
    return m;
  }
  // Computes the table from the sections as they are now, so a change to nav_state has to come
  // before menu(). Running it untracked keeps reads of reactive titles from subscribing anything.
  qor_pieces::SectionTable section_table() {
    return qor_reactive::untracked([&] { return qor_pieces::section_index(*nav_state); });
  }
  // Settling after the dispatch lets the pending reactive work finish, so the caller can check the
  // selection and the reports at once.
  void choose(NodeId node, std::uint64_t row) {
    dispatch(node, TreeEvent::Selected{row});
    settle();
  }
  std::vector<Reported>& reported() { return *reported_; }
  std::vector<bool>& shown() { return *shown_; }
  std::vector<qor_core::NavCommand>& nav_commands() { return *nav_commands_; }

  std::shared_ptr<NavSectionState> nav_state = std::make_shared<NavSectionState>();
  // Empty until a menu is built, which writes its node here.
  qor_pieces::SharedCell<std::optional<NodeId>> node_slot = cell(std::optional<NodeId>{});
  // Parallel to titles: entry i of both belongs to row i. For row 1 these are "items" and "Items".
  qor_pieces::SharedCell<std::vector<SectionValue>> sections =
      cell(std::vector<SectionValue>{section("welcome"), section("items"), section("notes")});
  qor_pieces::SharedCell<std::vector<std::string>> titles =
      cell(std::vector<std::string>{"Welcome", "Items", "Notes"});
  // Side by side is the starting mode, in which choosing a row sends no content-list command.
  // Tests that need the stacked mode write it through this cell.
  qor_pieces::SharedCell<P> mode = cell(P::SideBySide);
  qor_reactive::Signal<SectionValue> selection;

 private:
  std::shared_ptr<std::vector<Reported>> reported_ = std::make_shared<std::vector<Reported>>();
  std::shared_ptr<std::vector<bool>> shown_ = std::make_shared<std::vector<bool>>();
  std::shared_ptr<std::vector<qor_core::NavCommand>> nav_commands_ =
      std::make_shared<std::vector<qor_core::NavCommand>>();
};

TEST_F(NavMenus, PropsCarryTheRowsKeysAndSelectionAndTheSlotGetsTheNode) {
  qor_core::NavMenuProps props;
  // Has to be in place before build(), because the props are handed to the backend while the node
  // is created.
  script().on_props =
      qor::share_fn<void(std::string_view, qor::AnyRef)>([&props](std::string_view, qor::AnyRef p) {
        if (const auto* menu = p.get_if<qor_core::NavMenuProps>()) props = *menu;
      });
  NavMenu m = menu();
  m.selected = 1;
  m.flag = 1;
  const NodeId node = build(std::move(m));
  EXPECT_EQ(*node_slot->borrow(), std::optional<NodeId>(node));
  EXPECT_EQ(props.selected, std::optional<std::uint64_t>(1));
  EXPECT_EQ(props.keys, (std::vector<std::string>{"welcome", "items", "notes"}));
  // The "Work" header is carried by row 1 as a field, so three sections give three rows and not
  // four.
  ASSERT_EQ(props.rows.size(), 3u);
  EXPECT_EQ(props.rows[1].label, "Items");
  EXPECT_EQ(props.rows[1].header, std::optional<std::string>("Work"));
  EXPECT_EQ(props.page_titles, (std::vector<std::string>{"Welcome", "Items", "Notes"}));
  EXPECT_EQ(props.rows[1].leading_tint, std::optional(qor_core::Rgba{1, 0, 0, 1}));
  EXPECT_EQ(props.rows[1].trailing_tint, std::optional(qor_core::Rgba{0, 0, 1, 1}));
  // A section without tints passes nullopt, which leaves the backend able to tell "no tint" from a
  // colour.
  EXPECT_EQ(props.rows[0].leading_tint, std::nullopt);
  EXPECT_EQ(props.flag, 1);
}

// The first report after a choice is the menu's own; later ones come from the core's own
// bookkeeping after the flush.
TEST_F(NavMenus, AChosenRowReportsItsKeyAndTitleThenBecomesTheSelection) {
  const NodeId node = build(menu());
  choose(node, 1);
  ASSERT_FALSE(reported().empty());
  EXPECT_EQ(reported().front(), (Reported{"items", "Items"}));
  EXPECT_EQ(selection.get_untracked().key(), "items");

  // A row past the sections changes nothing at all.
  reported().clear();
  // The valid rows are 0 to 2, so 3 is the first number out of range.
  choose(node, 3);
  EXPECT_TRUE(reported().empty());
  EXPECT_EQ(selection.get_untracked().key(), "items");
}

// The route text follows the selection, as a navigation view's route makes it.
class SelectionRoute final : public qor_core::Route {
 public:
  // Only the text matters to these tests: open, back and push all return false, so this route
  // takes no navigation for itself.
  explicit SelectionRoute(qor_reactive::Signal<SectionValue> selection) : selection_(selection) {}
  bool open(std::string_view) override { return false; }
  bool back() override { return false; }
  // Read afresh at each call and untracked, so the text follows the selection without subscribing
  // the caller to it.
  std::string current() override { return selection_.get_untracked().key(); }
  bool push(std::string_view) override { return false; }
  std::vector<std::string> path() override { return {current()}; }
  std::uint64_t depth() override { return 0; }
  bool active() override { return true; }
  std::uint64_t level() const override { return 0; }

 private:
  qor_reactive::Signal<SectionValue> selection_;
};

TEST_F(NavMenus, TheSameRowTwiceReportsOnce) {
  // With this route in place the core's own state text becomes "items" as well, the key the menu
  // has already reported. That lets the test compare the whole list of reports and not just the
  // first.
  const qor_core::RouteId route =
      qor_core::register_route(std::make_shared<SelectionRoute>(selection));
  const NodeId node = build(menu());
  choose(node, 1);
  choose(node, 1);
  EXPECT_EQ(reported(), (std::vector<Reported>{{"items", "Items"}}));
  choose(node, 0);
  EXPECT_EQ(reported().back(), (Reported{"welcome", "Welcome"}));
  // Registered routes are not held by the fixture, and this one keeps the test's selection signal,
  // so it is taken out before the teardown.
  qor_core::unregister_route(route);
}

// A titles list as long as the index has no title for it: none is read past its end.
TEST_F(NavMenus, ARowWithoutATitleReportsNone) {
  *titles->borrow_mut() = {"Welcome"};
  const NodeId node = build(menu());
  choose(node, 1);
  ASSERT_FALSE(reported().empty());
  // The sections cell still has three entries, so row 1 yields its key while titles ends at index
  // 0. The missing title does not stop the choice from becoming the selection.
  EXPECT_EQ(reported().front(), (Reported{"items", std::nullopt}));
  EXPECT_EQ(selection.get_untracked().key(), "items");
}

TEST_F(NavMenus, ARowChoiceBringsTheContentListForwardOnlyWhenStackedWithTheGateClosed) {
  // The first case meets every condition, and each later one changes exactly one field of it, so a
  // failure points at the condition that was not honoured. For example, "side by side" differs
  // from the first only in its mode.
  struct Case {
    const char* name;
    bool on_select;
    P mode;
    bool gate_present;
    bool gate;
    bool predicate_accepts;
    bool sent;
  } const cases[] = {
      {"all conditions hold", true, P::Stacked, true, false, true, true},
      {"not asked to on selection", false, P::Stacked, true, false, true, false},
      {"side by side", true, P::SideBySide, true, false, true, false},
      {"no gate", true, P::Stacked, false, false, true, false},
      {"the detail page is open", true, P::Stacked, true, true, true, false},
      {"the section has no content list", true, P::Stacked, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nav_commands().clear();
    *mode->borrow_mut() = c.mode;
    NavMenu m = menu();
    m.dismiss.on_select = c.on_select;
    if (c.gate_present) {
      // The signal is created under the fixture's owner, so it stays alive for as long as the menu
      // may read the gate. Without this branch the gate is absent, which is a different case from
      // a gate that is false.
      m.dismiss.gate = qor_reactive::with_owner(owner, [&] {
        return qor_reactive::Binding<bool>::from_signal(qor_reactive::Signal<bool>::create(c.gate));
      });
    }
    std::vector<std::string> asked;
    m.dismiss.predicate = qor::share_fn<bool(const SectionValue&)>([&](const SectionValue& s) {
      asked.push_back(s.key());
      return c.predicate_accepts;
    });
    const NodeId node = build(std::move(m));
    choose(node, 2);
    // Comparing the full list also catches a command sent twice or one that hides the content
    // list.
    const std::vector<qor_core::NavCommand> expected =
        c.sent
            ? std::vector<qor_core::NavCommand>{{qor_core::NavCommand::SetContentListShown{true}}}
            : std::vector<qor_core::NavCommand>{};
    EXPECT_EQ(nav_commands(), expected);
  }
}

TEST_F(NavMenus, WithoutAnArrangementMovesAreIgnoredAndNoGuardIsRegistered) {
  // Called without an argument, menu() passes a default ReorderSpec, which is the "no arrangement"
  // case.
  const NodeId node = build(menu());
  dispatch(node, TreeEvent::RowMoved{0, 2});
  dispatch(node, TreeEvent::RegroupRequested{std::nullopt, 2, 1});
  settle();
  // Without a guard of its own, automation's move goes to the list, which the menu is not.
  const auto moved = qor_core::script_list_reorder(node, 0, 2);
  EXPECT_FALSE(moved.ok());
}

// Adds one builder for each kind of arrangement. Their handlers only record what they are given
// and leave the sections alone, so the row order stays the same however many moves a test makes.
class NavMenuMoves : public NavMenus {
 protected:
  // The section whose key equals the argument is Fixed and the others are Movable. A move is
  // recorded as "from>to" by key, so row 1 onto row 2 becomes "items>notes".
  ReorderSpec reorder(std::string fixed) {
    return ReorderSpec::reorder(
        qor::share_fn<RowMobility(const SectionValue&)>([fixed](const SectionValue& s) {
          return s.key() == fixed ? RowMobility::Fixed : RowMobility::Movable;
        }),
        qor::share_fn<void(SectionValue, SectionValue)>(
            [moves = moves_](SectionValue a, SectionValue b) {
              moves->push_back(a.key() + ">" + b.key());
            }));
  }
  // Every row is Movable here, so a refusal in a test comes from the requested position and not
  // from the row's policy.
  ReorderSpec regroup() {
    return ReorderSpec::regroup(
        qor::share_fn<RowMobility(const SectionValue&)>(
            [](const SectionValue&) { return RowMobility::Movable; }),
        qor::share_fn<void(RegroupPlan)>(
            [plans = plans_](RegroupPlan plan) { plans->push_back(plan); }));
  }
  std::shared_ptr<std::vector<std::string>> moves_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::vector<RegroupPlan>> plans_ = std::make_shared<std::vector<RegroupPlan>>();
};

TEST_F(NavMenuMoves, ANativeMoveCallsTheHandlerUnlessAFixedRowIsAtEitherEnd) {
  // The numbers are rows and skip the header, so {1, 2} means items onto notes. An empty list
  // means the handler must not be called.
  struct Case {
    std::uint64_t from, to;
    std::vector<std::string> moves;
  } const cases[] = {
      {0, 2, {}},               // the fixed row moves
      {2, 0, {}},               // onto the fixed row
      {1, 2, {"items>notes"}},  // two movable rows
      {1, 1, {"items>items"}},  // onto itself: once, the same section twice
      {1, 3, {}},               // past the rows
  };
  // One menu serves all the cases, which works because the recording handler never reorders the
  // rows.
  const NodeId node = build(menu(reorder("welcome")));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    moves_->clear();
    dispatch(node, TreeEvent::RowMoved{c.from, c.to});
    settle();
    EXPECT_EQ(*moves_, c.moves);
  }
  // A regroup request is no business of a reordering menu.
  dispatch(node, TreeEvent::RegroupRequested{std::nullopt, 2, 1});
  settle();
  EXPECT_TRUE(plans_->empty());
}

// Each row tells the native list whether it may be dragged, and under regrouping whether it
// keeps its group's sorted order; without an arrangement both lists are empty.
TEST_F(NavMenuMoves, PropsCarryEachRowsMovableAndSortedFlags) {
  // Gives each of the three sections a different mobility, so one set of rows covers every answer
  // the policy can give here.
  const auto policy = qor::share_fn<RowMobility(const SectionValue&)>([](const SectionValue& s) {
    if (s.key() == "welcome") return RowMobility::Fixed;
    return s.key() == "items" ? RowMobility::Sorted : RowMobility::Movable;
  });
  // Only a Fixed row is not movable, so welcome, items and notes give {false, true, true}: a
  // Sorted row can still be dragged. The sorted list is filled under regrouping alone, where items
  // is the one Sorted row, giving {false, true, false}.
  struct Case {
    const char* name;
    ReorderSpec arrangement;
    std::vector<bool> movable, sorted;
  } const cases[] = {
      {"none", ReorderSpec{}, {}, {}},
      {"reorder", ReorderSpec::reorder(policy, nullptr), {false, true, true}, {}},
      {"regroup", ReorderSpec::regroup(policy, nullptr), {false, true, true}, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qor_core::NavMenuProps props;
    // Replaced on every pass, because it writes to the props of that pass. Fresh props also keep
    // one case's lists out of the next.
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [&props](std::string_view, qor::AnyRef p) {
          if (const auto* menu = p.get_if<qor_core::NavMenuProps>()) props = *menu;
        });
    build(menu(c.arrangement));
    EXPECT_EQ(props.movable, c.movable);
    EXPECT_EQ(props.sorted, c.sorted);
  }
}

TEST_F(NavMenuMoves, AutomationMovesAskTheMenusRules) {
  const NodeId node = build(menu(reorder("welcome")));
  // Display positions: welcome 0, the "Work" header 1, items 2, notes 3.
  const auto refused = qor_core::script_list_reorder(node, 0, 3);
  // Unlike a native move of a fixed row, which is dropped without a word, automation gets the
  // refusal back as a failed result.
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(moves_->empty());
  // Positions 2 and 3 count the header and stand for rows 1 and 2. The same numbers in a RowMoved
  // event would mean notes and a row past the end.
  const auto allowed = qor_core::script_list_reorder(node, 2, 3);
  ASSERT_TRUE(allowed.ok());
  // No settle() comes before this check: the handler has already run when the call returns.
  EXPECT_EQ(*moves_, std::vector<std::string>{"items>notes"});
}

TEST_F(NavMenuMoves, ARegroupRequestGoesToTheRuleAndOnlyAPlanReachesTheHandler) {
  const NodeId node = build(menu(regroup()));
  // Notes (row 2) into the group that starts at Items (row 1), before Items.
  dispatch(node, TreeEvent::RegroupRequested{std::uint64_t{1}, 2, 1});
  settle();
  ASSERT_EQ(plans_->size(), 1u);
  // The plan names sections, not row numbers, so the handler can apply it without looking up rows
  // again.
  EXPECT_EQ((*plans_)[0].moved.key(), "notes");
  ASSERT_TRUE((*plans_)[0].before.has_value());
  EXPECT_EQ((*plans_)[0].before->key(), "items");
  // A start where no group begins is refused: nothing is called and nothing is shown.
  plans_->clear();
  dispatch(node, TreeEvent::RegroupRequested{std::nullopt, 0, 2});
  settle();
  EXPECT_TRUE(plans_->empty());
  // A native reorder move is no business of a regrouping menu.
  dispatch(node, TreeEvent::RowMoved{1, 2});
  settle();
  EXPECT_TRUE(moves_->empty());
}

TEST_F(NavMenus, TheShownStateFollowsTheFlagAndAToggleResynchronizes) {
  const auto flag =
      qor_reactive::with_owner(owner, [] { return qor_reactive::Signal<bool>::create(false); });
  int toggles = 0;
  bool toggle_changes = true;
  NavMenu m = menu();
  // The source reads the flag tracked, so each change pushes the shown state again. The action
  // reads it untracked, since it only needs the current value to invert it.
  m.control = qor_pieces::NavSidebarControl{
      qor_pieces::Source<bool>(qor::share_fn<bool()>([flag] { return flag.get(); })),
      qor::share_fn<void()>([&] {
        ++toggles;
        if (toggle_changes) flag.set(!flag.get_untracked());
      })};
  const NodeId node = build(std::move(m));
  EXPECT_EQ(shown(), std::vector<bool>{false}) << "sent once at creation";

  // Settling after each value makes every change reach the backend on its own. The creation and
  // these three changes give the four entries checked below, and setting true once more adds none.
  for (bool value : {true, false, true}) {
    flag.set(value);
    settle();
  }
  flag.set(true);
  settle();
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, false, true}));

  // A toggle while shown calls no action and pushes the flag again.
  shown().clear();
  dispatch(node, TreeEvent::MenuToggled{});
  settle();
  EXPECT_EQ(toggles, 0);
  EXPECT_EQ(shown().front(), true);

  // While hidden the action runs; an action that changes nothing still ends with false shown.
  flag.set(false);
  settle();
  toggle_changes = false;
  shown().clear();
  // The flag stays false through this toggle, so no change of the flag can trigger an update. The
  // toggle itself has to push false, or the native menu could keep showing a state the application
  // never took on.
  dispatch(node, TreeEvent::MenuToggled{});
  settle();
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(shown(), std::vector<bool>{false});
}

TEST_F(NavMenus, WithoutAToggleActionTheFlagIsNotWired) {
  NavMenu m = menu();
  // The source is constantly true, so if it were wired the creation alone would send one shown
  // state. The empty list below therefore proves that neither the creation nor the toggle sends
  // anything.
  m.control = qor_pieces::NavSidebarControl{qor_pieces::Source<bool>(true), nullptr};
  const NodeId node = build(std::move(m));
  dispatch(node, TreeEvent::MenuToggled{});
  settle();
  EXPECT_TRUE(shown().empty());
}

TEST_F(NavMenus, EveryEventReachesTheEventCallbackAndNothingRunsOnceTheOwnerIsGone) {
  std::vector<std::size_t> kinds;
  NavMenu m = menu();
  // Records the index of each payload's alternative. The toggle counts too, although this menu has
  // no control to act on it, so the two events below give two entries.
  m.on_event = qor::share_fn<void(const TreeEvent&)>(
      [&](const TreeEvent& event) { kinds.push_back(event.payload.index()); });
  const NodeId node = build(std::move(m));
  choose(node, 1);
  dispatch(node, TreeEvent::MenuToggled{});
  settle();
  EXPECT_EQ(kinds.size(), 2u);

  // Disposing the owner ends the menu's reactive life while its node id can still receive events.
  // A new owner takes its place so the fixture goes on with a live one.
  qor_reactive::dispose_owner(owner);
  owner = qor_reactive::create_child_owner();
  reported().clear();
  // Row 2 differs from the selected row 1, so a menu that was still alive would report this
  // choice.
  choose(node, 2);
  EXPECT_EQ(kinds.size(), 2u);
  EXPECT_TRUE(reported().empty());
}

}  // namespace
}  // namespace qor_pieces_test::nav_menu_test
