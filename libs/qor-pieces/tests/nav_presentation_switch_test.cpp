// A split view whose backend reports presentation changes (kind 23) on the recording backend:
// which pages a change builds and disposes, which back handler it leaves, how it repairs the
// selection, and how the gate of a partly supported content list follows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nav_pieces_test_support.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/diagnostics.hpp"

namespace qor_pieces_test::nav_presentation_switch_test {
namespace {

using qor_core::Cap;
using qor_core::NavCommand;
using qor_core::SupportLevel;
using qor_core::TreeEvent;
using qor_pieces::Nav;
using qor_pieces::NavPresentation;
using qor_pieces::NavSection;
using qor_pieces::SectionValue;
using Journal = std::vector<std::string>;

// The empty key stands for nothing selected throughout these tests.
SectionValue section(std::string key) { return SectionValue(std::move(key)); }

// Tests build a view, send it backend events through `switch_to` and `back`, and let the effects
// settle. They then read the journal of page builds and disposals, the selection, and the commands
// the backend was handed.
class NavSwitch : public NavPiecesTest {
 protected:
  void SetUp() override {
    NavPiecesTest::SetUp();
    use_gtk_nav_answers();
    // This has to follow `use_gtk_nav_answers`, which replaces the whole capability map and
    // answers full support here. Presentation events are taken at the limited level.
    script().capabilities[Cap::NavRepresent] = SupportLevel::SupportedWithLimits;
    selection = qor_reactive::with_owner(
        owner, [] { return qor_reactive::Signal<SectionValue>::create(section("")); });
  }

  // Sections whose pages note their builds and disposals.
  Nav nav(NavPresentation wish, std::vector<std::string> keys) {
    // The wish is the presentation the view starts in. Sections are listed in the order of `keys`,
    // which decides both the build order of the tabs and which section counts as the first.
    Nav n(selection);
    n.routable = false;
    n.presentation = wish;
    std::vector<std::optional<NavSection>> sections;
    for (const std::string& key : keys) {
      // Journal and key are captured by value because the builder runs long after this loop, and
      // again each time a page is rebuilt.
      sections.push_back(NavSection(section(key), key).page_builder([journal = journal_, key] {
        journal->push_back("build " + key);
        // The cleanup is registered while the page is being built, so it belongs to the page's
        // owner. A "dispose" entry therefore means that the owner really went, not just that the
        // page was hidden.
        qor_reactive::on_cleanup([journal, key] { journal->push_back("dispose " + key); });
        return TestLabel(key).into_any();
      }));
    }
    return std::move(n).with_sections(std::move(sections));
  }
  // The selection is written before the build, so the first journal entries already reflect the
  // selected section and no selection change follows the build.
  void build_nav(Nav n, std::string selected) {
    selection.set(section(std::move(selected)));
    nav_node = build(std::move(n));
    settle();
  }
  void switch_to(NavPresentation presentation) {
    // The event carries the presentation as a plain byte, so the enum is cast on the way in.
    dispatch(nav_node, TreeEvent::PresentationChanged{static_cast<std::uint8_t>(presentation)});
    settle();
  }
  void back() {
    dispatch(nav_node, TreeEvent::NavigationBack{false});
    settle();
  }
  void select(std::string key) {
    selection.set(section(std::move(key)));
    settle();
  }
  std::string selected() const { return selection.get_untracked().key(); }
  Journal& journal() { return *journal_; }
  // Counts since the last `clear_updates`, so a test that wants only the effect of its own step
  // clears first.
  std::size_t pops() const { return sent<NavCommand::Pop>().size(); }

  qor_reactive::Signal<SectionValue> selection;
  NodeId nav_node;

 private:
  std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
};

// Tabs build all three pages up front. Side by side shows one page, so a and c are disposed and
// their nodes leave the view, while b survives without being built again.
TEST_F(NavSwitch, LeavingTheTabsKeepsOnlyTheShownPageAndOneClearSelectionHandler) {
  build_nav(nav(NavPresentation::Tabs, {"a", "b", "c"}), "b");
  EXPECT_EQ(journal(), (Journal{"build a", "build b", "build c"}));
  journal().clear();
  const std::size_t pages = child_count(nav_node);

  switch_to(NavPresentation::SideBySide);
  EXPECT_EQ(journal(), (Journal{"dispose a", "dispose c"}));
  EXPECT_EQ(child_count(nav_node), pages - 2) << "their pages are detached too";
  EXPECT_EQ(selected(), "b");

  // The one handler left empties the selection, which takes b's page out of view: side by
  // side it is kept hidden, and it goes when the view leaves side by side.
  journal().clear();
  back();
  EXPECT_EQ(selected(), "");
  EXPECT_EQ(journal(), Journal{});
  // With the selection already empty, a second back has nothing left to change.
  back();
  EXPECT_EQ(journal(), Journal{});
  switch_to(NavPresentation::Stacked);
  EXPECT_EQ(journal(), (Journal{"dispose b"}));
}

// No page is the shown one when the selection is empty, so none is spared. The back at the end
// adds no journal entry and sends no pop.
TEST_F(NavSwitch, LeavingTheTabsWithoutAShownKeyDisposesEveryPage) {
  build_nav(nav(NavPresentation::Tabs, {"a", "b", "c"}), "b");
  select("");
  journal().clear();
  clear_updates();

  switch_to(NavPresentation::Stacked);
  EXPECT_EQ(journal(), (Journal{"dispose a", "dispose b", "dispose c"}));
  EXPECT_EQ(selected(), "") << "stacked without a content list repairs no selection";
  back();
  EXPECT_EQ(journal().size(), 3u);
  EXPECT_EQ(pops(), 0u);
}

// Outside the tabs only b has been built, so its page holds position 0. Tabs then append a and c
// in section order, giving b, a, c, and the last command must select page 0 again or a later page
// would stay in front.
TEST_F(NavSwitch, ReachingTheTabsBuildsTheOtherPagesAndShowsTheSelectedOneLast) {
  for (const NavPresentation from : {NavPresentation::SideBySide, NavPresentation::Stacked}) {
    SCOPED_TRACE(static_cast<int>(from));
    // Each round builds its view in its own owner, so disposing that owner removes the first view
    // before the second is built on the same selection.
    const qor_reactive::OwnerKey scope = child_owner();
    journal().clear();
    selection.set(section("b"));
    nav_node = in_owner(scope, [&] { return nav(from, {"a", "b", "c"}).build(root()); });
    settle();
    EXPECT_EQ(journal(), (Journal{"build b"}));
    clear_updates();

    switch_to(NavPresentation::Tabs);
    EXPECT_EQ(journal(), (Journal{"build b", "build a", "build c"}));
    ASSERT_FALSE(updates().nav.empty());
    EXPECT_EQ(updates().nav.back(), (NavCommand{NavCommand::SelectPage{0}}))
        << "b's page keeps the first position and is shown last";
    qor_reactive::dispose_owner(scope);
    settle();
  }
}

// The earlier selection b is not restored; the repair takes the first listed section, a.
TEST_F(NavSwitch, ASwitchToSideBySideWithNothingSelectedSelectsTheFirstSection) {
  build_nav(nav(NavPresentation::Tabs, {"a", "b"}), "b");
  select("");
  switch_to(NavPresentation::SideBySide);
  EXPECT_EQ(selected(), "a");
}

// A content list the backend shows only stacked, over the page of the gated "items".
class NavGateSwitch : public NavSwitch {
 protected:
  void SetUp() override {
    NavSwitch::SetUp();
    // The gate decides over the page only while the content list is supported with limits; at full
    // support it is ignored, as a test below shows.
    script().capabilities[Cap::NavContentList] = SupportLevel::SupportedWithLimits;
    gate_signal =
        qor_reactive::with_owner(owner, [] { return qor_reactive::Signal<bool>::create(true); });
  }
  // Only "items" satisfies the predicate, so "welcome" is a section without a list and the gate
  // has no say over it.
  Nav gated(NavPresentation wish) {
    Nav n = nav(wish, {"welcome", "items"});
    n.content_list_parts.builder =
        qor::share_fn<qor_core::AnyPiece()>([] { return TestLabel("list").into_any(); });
    n.content_list_parts.predicate = qor::share_fn<bool(const SectionValue&)>(
        [](const SectionValue& value) { return value.key() == "items"; });
    // The gate is a two-way binding over `gate_signal`, so the tests open and close it from
    // outside by writing the signal.
    n.content_list_parts.gate = qor_reactive::with_owner(
        owner, [&] { return qor_reactive::Binding<bool>::from_signal(gate_signal); });
    return n;
  }
  void set_gate(bool open) {
    gate_signal.set(open);
    settle();
  }
  // Only commands that bring the list forward are counted; a command that hides it would not add
  // to the number.
  std::size_t lists_in_front() const {
    const auto shown = sent<NavCommand::SetContentListShown>();
    return static_cast<std::size_t>(
        std::count(shown.begin(), shown.end(), NavCommand::SetContentListShown{true}));
  }
  qor_reactive::Signal<bool> gate_signal;
};

// Closing the gate pops and disposes the page but leaves "items" selected, so opening it again can
// rebuild the same page. The build before `clear_updates` is not counted, which leaves exactly one
// push from the reopening.
TEST_F(NavGateSwitch, StackedTheGateRemovesAndRebuildsThePageAndKeepsTheRowSelected) {
  build_nav(gated(NavPresentation::Stacked), "items");
  EXPECT_EQ(journal(), (Journal{"build items"}));
  clear_updates();

  set_gate(false);
  EXPECT_EQ(pops(), 1u);
  EXPECT_EQ(journal(), (Journal{"build items", "dispose items"}));
  EXPECT_EQ(selected(), "items");

  set_gate(true);
  EXPECT_EQ(journal(), (Journal{"build items", "dispose items", "build items"}));
  EXPECT_EQ(sent<NavCommand::Push>().size(), 1u);
}

TEST_F(NavGateSwitch, AFullySupportedContentListIgnoresTheGate) {
  // The answer is changed before the view is built, so the whole run sees full support.
  script().capabilities[Cap::NavContentList] = SupportLevel::Supported;
  build_nav(gated(NavPresentation::Stacked), "items");
  journal().clear();
  clear_updates();
  set_gate(false);
  switch_to(NavPresentation::Stacked);
  EXPECT_EQ(pops(), 0u);
  EXPECT_TRUE(journal().empty());
}

// The second switch finds the list already in front and sends nothing, so the count stays at one.
// Going side by side clears that memory silently, and the next stacking has to send the command
// again.
TEST_F(NavGateSwitch, OnlyTheFirstSwitchToStackedBringsTheListForward) {
  build_nav(gated(NavPresentation::SideBySide), "items");
  clear_updates();
  switch_to(NavPresentation::Stacked);
  switch_to(NavPresentation::Stacked);
  EXPECT_EQ(lists_in_front(), 1u);

  // Side by side forgets it without a word; stacked again brings it forward again.
  clear_updates();
  switch_to(NavPresentation::SideBySide);
  EXPECT_TRUE(sent<NavCommand::SetContentListShown>().empty());
  switch_to(NavPresentation::Stacked);
  EXPECT_EQ(lists_in_front(), 1u);
}

// Stacked with the gate closed the page goes, and back then leaves the section: the list's
// handler stays when the page is popped.
TEST_F(NavGateSwitch, StackingWithTheGateClosedPopsThePageButKeepsTheListsHandler) {
  gate_signal.set(false);
  // Side by side the page is built even with the gate closed, since list and detail have room next
  // to each other.
  build_nav(gated(NavPresentation::SideBySide), "items");
  EXPECT_EQ(journal(), (Journal{"build items"}));
  clear_updates();

  switch_to(NavPresentation::Stacked);
  EXPECT_EQ(pops(), 1u);
  EXPECT_EQ(journal(), (Journal{"build items", "dispose items"}));
  EXPECT_EQ(selected(), "items");

  back();
  EXPECT_EQ(selected(), "");
}

// The closed gate held the page back at the build, so the first switch has nothing to pop. Opening
// builds the page, the first close pops it, and the second close finds no page, which gives one
// pop in total.
TEST_F(NavGateSwitch, WithNoPageToRemoveNothingIsPopped) {
  gate_signal.set(false);
  build_nav(gated(NavPresentation::Stacked), "items");
  EXPECT_TRUE(journal().empty()) << "no page while the gate is closed";
  clear_updates();
  switch_to(NavPresentation::Stacked);
  set_gate(true);
  set_gate(false);
  set_gate(false);
  EXPECT_EQ(pops(), 1u) << "only the page the open gate built";
}

// The gate holds the page back only while stacked. The switch alone, without a write to the gate
// or the selection, must build it.
TEST_F(NavGateSwitch, SideBySideBuildsThePageTheClosedGateHeldBack) {
  gate_signal.set(false);
  build_nav(gated(NavPresentation::Stacked), "items");
  EXPECT_TRUE(journal().empty());
  switch_to(NavPresentation::SideBySide);
  EXPECT_EQ(journal(), (Journal{"build items"}));
}

// Without a content-list column of the backend's, back is held side by side while the gate is
// open on "items".
TEST_F(NavGateSwitch, TheBackHoldEngagesOnceSideBySideAndReleasesWhenStacked) {
  script().capabilities[Cap::NavContentList] = SupportLevel::Unsupported;
  build_nav(gated(NavPresentation::SideBySide), "items");
  select("welcome");
  select("items");
  // Building on "items" engages the hold, "welcome" releases it and "items" engages it again.
  // Three commands for three changes also shows that the hold is not repeated without need.
  EXPECT_EQ(sent<NavCommand::SetPopLock>(),
            (std::vector<NavCommand::SetPopLock>{{true}, {false}, {true}}));
  clear_updates();
  switch_to(NavPresentation::Stacked);
  EXPECT_EQ(sent<NavCommand::SetPopLock>(), (std::vector<NavCommand::SetPopLock>{{false}}));
}

// Nodes, handlers, owners and widgets are compared before and after, so a page or handler left
// over from any kind of switch adds up and shows.
TEST_F(NavGateSwitch, ManySwitchesLeaveNothingBehind) {
  build_nav(gated(NavPresentation::SideBySide), "items");
  auto counts = [&] {
    // Handlers are counted on the view's own node, which outlives every switch.
    return qor_core::with_tree([&](qor_core::Tree& tree) {
      return std::tuple(qor_core::TreeStructure(tree).all_nodes().size(),
                        qor_core::TreeHandlers(tree).handlers(nav_node).size(),
                        qor_reactive::runtime_info().live_owners,
                        qor_testing::RecordingBackend::live_widgets());
    });
  };
  // Taken after the build, because the view's own nodes and owners belong to the baseline.
  const auto before = counts();
  // The cycle ends in the presentation the view was built with. 200 switches are 50 full rounds,
  // so the last one is side by side again and the counts are comparable; a number that is not a
  // multiple of four would end elsewhere.
  const NavPresentation cycle[] = {NavPresentation::Tabs, NavPresentation::Stacked,
                                   NavPresentation::MediumTabs, NavPresentation::SideBySide};
  for (int i = 0; i < 200; ++i) switch_to(cycle[i % 4]);
  EXPECT_EQ(counts(), before);
}

}  // namespace
}  // namespace qor_pieces_test::nav_presentation_switch_test
