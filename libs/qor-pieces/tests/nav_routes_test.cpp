// The split view's route (open, back, current key and path) for a section type with and without
// an empty value, the section page's route over its gate, the title effect and the cleanup of a
// section page's route, and the content-list column's visibility along the way.

#include "nav/nav_routes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "activation_test_support.hpp"
#include "nav/content_lists.hpp"
#include "nav/nav_selection.hpp"

namespace qor_pieces_test::nav_routes_test {
namespace {

using qor_pieces::ActivationState;
using qor_pieces::NavMode;
using qor_pieces::SectionValue;

// Most tests here call a route object directly, without going through the router. `make` gives a
// state with text sections, where the empty key is a valid value, and `starter` one whose parser
// knows only the scenes, where it is not.
class NavRoutes : public SplitViewTest {
 protected:
  // The starter application's type: no empty value.
  void use_scenes(std::string_view selected) { selection.set(*(*scene_parser())(selected)); }
  // The parser is the only difference from the text state. It decides which keys become a section
  // value, and so whether the selection can be emptied at all.
  ActivationState starter(NavMode mode) {
    ActivationState state = make(mode);
    state.parse_key = scene_parser();
    return state;
  }
  // No enclosing predicates and a generation cell of its own, so two routes made here share only
  // what the state shares.
  static std::shared_ptr<qor_core::Route> route_of(const ActivationState& state) {
    return qor_pieces::nav_route(
        state, {}, {.generation = std::make_shared<qor::BorrowCell<std::uint64_t>>(0), .order = 0});
  }
};

// A route accepts a key only if it names a listed section. With scenes both "archive" and the
// empty key are refused and the selection stays on "items"; with text sections the empty key is
// accepted and empties the selection, while "archive" is still refused.
TEST_F(NavRoutes, OpeningSelectsAListedSectionAndTheEmptyKeyOnlyWhereItExists) {
  use_scenes("welcome");
  const auto starter_route = route_of(starter(NavMode::SideBySide));
  EXPECT_TRUE(starter_route->open("items"));
  EXPECT_EQ(selection.get_untracked().key(), "items");
  // Comparing keys alone would not notice a plain text value, so the stored type is checked as
  // well: opening must go through the application's parser.
  ASSERT_NE(selection.get_untracked().get_if<Scene>(), nullptr) << "the application's own value";
  EXPECT_EQ(*selection.get_untracked().get_if<Scene>(), Scene::Items);
  for (const std::string_view refused : {"archive", ""}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(starter_route->open(refused));
    EXPECT_FALSE(starter_route->push(refused));
    EXPECT_EQ(selection.get_untracked().key(), "items");
  }

  // The selection still holds a scene from the first half, so it is put back to a text value
  // before the text route uses it.
  selection.set(SectionValue("items"));
  const auto text_route = route_of(make(NavMode::SideBySide));
  EXPECT_TRUE(text_route->open(""));
  EXPECT_EQ(selection.get_untracked().key(), "");
  EXPECT_FALSE(text_route->push("archive"));
  EXPECT_TRUE(text_route->push("settings"));
  EXPECT_EQ(selection.get_untracked().key(), "settings");
}

// With nothing selected the path has no entries at all, rather than one empty entry.
TEST_F(NavRoutes, TheCurrentKeyAndPathFollowTheSelection) {
  const auto route = route_of(make(NavMode::SideBySide));
  EXPECT_EQ(route->current(), "");
  EXPECT_TRUE(route->path().empty());
  selection.set(SectionValue("items"));
  EXPECT_EQ(route->current(), "items");
  EXPECT_EQ(route->path(), (std::vector<std::string>{"items"}));
}

// Back closes the detail beside the list where it is open, else empties the selection where the
// section type has an empty value.
TEST_F(NavRoutes, BackClosesAnOpenDetailOrEmptiesTheSelection) {
  // `gate` and `list_in_front` are the state before back, the last two fields the state after it.
  // The rows with scenes show when back closes the gate. Where it does not, back answers false for
  // scenes but empties the selection for text sections: in tabs the open gate stays open in both,
  // and only the text row answers true.
  struct Case {
    const char* label;
    NavMode mode;
    bool gate;
    bool list_in_front;
    bool starter_type;
    bool answer;
    bool gate_after;
    std::string selected_after;
  } const cases[] = {
      {"gate closed", NavMode::SideBySide, false, false, true, false, false, "items"},
      {"gate open side by side", NavMode::SideBySide, true, false, true, true, false, "items"},
      {"gate open in tabs", NavMode::Tabs, true, false, true, false, true, "items"},
      {"stacked, list in front", NavMode::Stacked, true, true, true, true, false, "items"},
      {"stacked, list behind", NavMode::Stacked, true, false, true, false, true, "items"},
      {"text sections, gate closed", NavMode::SideBySide, false, false, false, true, false, ""},
      {"text sections in tabs", NavMode::Tabs, true, false, false, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The state is made anew for each row, so presentation and list position do not carry over.
    ActivationState state = make_gated();
    *state.presentation->borrow_mut() = c.mode;
    *state.content_list_shown->borrow_mut() = c.list_in_front;
    if (c.starter_type) {
      state.parse_key = scene_parser();
      use_scenes("items");
    } else {
      selection.set(SectionValue("items"));
    }
    // Written in every row, because the back of an earlier row may have closed the gate.
    gate_open.set(c.gate);
    EXPECT_EQ(route_of(state)->back(), c.answer);
    EXPECT_EQ(gate_open.get_untracked(), c.gate_after);
    EXPECT_EQ(selection.get_untracked().key(), c.selected_after);
  }
}

// A text section type has an empty value, but a selection that is already empty leaves back
// nothing to do.
TEST_F(NavRoutes, BackWithNothingSelectedAnswersFalse) {
  EXPECT_FALSE(route_of(make(NavMode::SideBySide))->back());
}

// The gate is open but "welcome" does not show the list, so the gate says nothing about this
// section. Back must skip it and empty the selection instead of closing a detail that is not on
// screen.
TEST_F(NavRoutes, ASectionWithoutTheListIsLeftByEmptyingTheSelection) {
  ActivationState state = make_gated();
  *state.presentation->borrow_mut() = NavMode::SideBySide;
  selection.set(SectionValue("welcome"));
  gate_open.set(true);
  EXPECT_TRUE(route_of(state)->back());
  EXPECT_TRUE(gate_open.get_untracked());
  EXPECT_EQ(selection.get_untracked().key(), "");
}

TEST_F(NavRoutes, TheRegisteredRouteTakesLinksUntilItsOwnerGoes) {
  const ActivationState state = make(NavMode::SideBySide);
  const qor_reactive::OwnerKey view = child_owner();
  // Registered under a child owner, so that the registration can be ended alone while the test's
  // own route stays.
  in_owner(view, [&] { qor_pieces::register_nav_route(state); });
  EXPECT_EQ(qor_pieces::open_count_at_depth(0), 1U);
  EXPECT_TRUE(qor_core::open_route("settings"));
  EXPECT_EQ(selection.get_untracked().key(), "settings");
  // The view took the link, so the test's own route never saw it. After the disposal the same kind
  // of link reaches that route and the selection no longer moves.
  EXPECT_TRUE(opened_routes().empty());
  qor_reactive::dispose_owner(view);
  EXPECT_EQ(qor_pieces::open_count_at_depth(0), 0U);
  EXPECT_TRUE(qor_core::open_route("items"));
  EXPECT_EQ(opened_routes(), (std::vector<std::string>{"items"}))
      << "only the test's route is left";
  EXPECT_EQ(selection.get_untracked().key(), "settings");
}

// A view built inside a tab page counts as routable only while every host around it shows it.
TEST_F(NavRoutes, TheRouteIsActiveOnlyWhileEveryEnclosingPredicateHolds) {
  // Shared with the predicate, so that flipping it later changes what the route answers: the
  // predicates are asked on each call and not once when the route is made.
  auto outer_shown = std::make_shared<bool>(true);
  const auto route = qor_pieces::nav_route(
      make(NavMode::SideBySide),
      {qor::share_fn<bool()>([] { return true; }),
       qor::share_fn<bool()>([outer_shown] { return *outer_shown; })},
      {.generation = std::make_shared<qor::BorrowCell<std::uint64_t>>(0), .order = 2});
  EXPECT_TRUE(route->active());
  *outer_shown = false;
  EXPECT_FALSE(route->active());
  EXPECT_EQ(route->level(), 2U);
  EXPECT_TRUE(route_of(make(NavMode::SideBySide))->active()) << "no host around it";
}

// An empty key and back both mean closing the detail, and both answer true only when the gate was
// open. The second `open("")` and the back after it therefore answer false. The route names no
// section of its own, so key and path stay empty.
TEST_F(NavRoutes, ASectionPagesRouteOnlyEverClosesItsGate) {
  const qor_reactive::Binding<bool> gate = qor_reactive::Binding<bool>::from_signal(gate_open);
  const auto route = qor_pieces::section_page_route(
      gate, {}, {.generation = std::make_shared<qor::BorrowCell<std::uint64_t>>(0), .order = 0});
  gate_open.set(true);
  EXPECT_FALSE(route->open("items"));
  EXPECT_TRUE(gate_open.get_untracked()) << "a named key never writes the gate";
  EXPECT_FALSE(route->push("items"));
  EXPECT_TRUE(route->open(""));
  EXPECT_FALSE(gate_open.get_untracked());
  EXPECT_FALSE(route->open(""));
  EXPECT_FALSE(route->back());
  gate_open.set(true);
  EXPECT_TRUE(route->back());
  EXPECT_FALSE(gate_open.get_untracked());
  EXPECT_EQ(route->current(), "");
  EXPECT_TRUE(route->path().empty());
}

// Covers a section page's route, which is registered under `route_owner` and pushes a page onto
// `nav` while its gate is open. Disposing that owner is how the tests end the route.
class SectionRoute : public SplitViewTest {
 protected:
  qor_pieces::SectionRouteState register_route(qor_pieces::SectionPageRoute route) {
    // A new scope is made for each registration and kept in the fixture, since the tests read its
    // back handlers and page sizes after the call.
    scope = qor_pieces::new_nav_scope(nav);
    const auto state = in_owner(route_owner, [&] {
      return qor_pieces::register_section_route(std::move(route), scope);
    });
    // The title and gate effects run here, so a caller sees the first title, and also the pushed
    // page if the gate was already open.
    settle();
    return state;
  }
  // The gate binding is made under the test's owner rather than the route's, so it does not go
  // away with the route.
  qor_pieces::SectionPageRoute page_route() {
    return {.key = "items",
            .title = qor_pieces::Source<std::string>("Items"),
            .alternate_title = qor_pieces::Source<std::string>("Item"),
            .gate = in_owner(owner,
                             [&] { return qor_reactive::Binding<bool>::from_signal(gate_open); }),
            .nav_state = nav_state};
  }
  // A page as the gate effect pushes it: its node, its companion and its owner in the slot.
  NodeId push_route_page(const qor_pieces::SectionRouteState& state) {
    // Filled in by hand with the gate closed, so that disposal can be tested apart from the gate
    // effect. Node, companion and slot belong together: removing a page takes all three away.
    const NodeId page = qor_pieces::NavPage::build(nav, {.title = "Item"}, scope.page_sizes);
    qor_pieces::push_back_handler(scope.back_handlers, qor::share_fn<void(bool)>([](bool) {}));
    *state.slot->borrow_mut() = qor_pieces::RoutePage{
        qor_reactive::with_owner(route_owner, [] { return qor_reactive::create_child_owner(); }),
        page};
    return page;
  }

  // Tests that dispose this owner more than once put a fresh child in its place.
  qor_reactive::OwnerKey route_owner = child_owner();
  qor_pieces::NavScope scope;
};

// A closed gate gives the host the title "Items". Opening it sets "Item" before the page is
// created and pushed, and writing true again changes nothing, so the story stays empty.
TEST_F(SectionRoute, TheHostsTitleIsTheAlternateOneWhileTheGateIsOpen) {
  register_route(page_route());
  EXPECT_EQ(patches<qor_core::NavPatch::SetTitle>(),
            (std::vector<qor_core::NavPatch::SetTitle>{{"Items"}}));
  restart();
  gate_open.set(true);
  settle();
  EXPECT_EQ(story(), (std::vector<std::string>{"nav title Item", "page Item role 2",
                                               "nav push Item 1"}));
  restart();
  gate_open.set(true);
  settle();
  EXPECT_TRUE(story().empty());

  // Without titles the key names the page.
  qor_pieces::SectionPageRoute bare = page_route();
  bare.title.reset();
  bare.alternate_title.reset();
  restart();
  register_route(std::move(bare));
  EXPECT_EQ(story(), (std::vector<std::string>{"nav title items", "page items role 2",
                                               "nav push items 1"}))
      << "the gate is open already: the page comes at once";
}

// A pop is sent only for a page that is still on the native stack. When the native view has popped
// it already, the count of 1 is used up in place of a pop and returns to 0, and the node is
// detached either way. Without a page nothing happens.
TEST_F(SectionRoute, DisposalRemovesThePushedPageOnceAndPopsOnlyWhatIsThere) {
  struct Case {
    const char* label;
    bool page;
    std::uint64_t native_pops;
    std::vector<std::string> story_tail;
  } const cases[] = {
      {"a pushed page", true, 0, {"nav pop"}},
      {"a page the native view popped", true, 1, {}},
      {"no page", false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The row before disposed its owner, so each row registers under a new one.
    route_owner = child_owner();
    const qor_pieces::SectionRouteState state = register_route(page_route());
    std::optional<NodeId> page;
    if (c.page) page = push_route_page(state);
    *state.native_pops->borrow_mut() = c.native_pops;
    // Drops what registration and setup recorded, leaving only the steps of the disposal in the
    // story.
    restart();
    qor_reactive::dispose_owner(route_owner);
    std::vector<std::string> expected = c.story_tail;
    if (page) expected.push_back("detach " + name(*page));
    EXPECT_EQ(story(), expected);
    EXPECT_TRUE(scope.back_handlers->borrow()->empty());
    EXPECT_EQ(*state.native_pops->borrow(), 0U);
  }
}

// While the gate reads false the route waits: nothing is pushed. Opening it pushes the
// section's page once, with its companion; closing it from the program pops it, and a page the
// native view popped by itself is removed without a second `Pop`.
TEST_F(SectionRoute, TheGateEffectPushesTheSectionsPageWhileTheGateIsOpen) {
  const qor_pieces::SectionRouteState state = register_route(page_route());
  EXPECT_FALSE(state.slot->borrow()->has_value()) << "a closed gate pushes nothing";
  EXPECT_TRUE(patches<qor_core::NavPatch::Push>().empty());
  EXPECT_TRUE(scope.back_handlers->borrow()->empty());

  restart();
  gate_open.set(true);
  settle();
  ASSERT_TRUE(state.slot->borrow()->has_value());
  // Copied out now, because the slot is emptied when the gate closes and the page's name is still
  // needed below.
  const NodeId page = (*state.slot->borrow())->page;
  EXPECT_EQ(parent(page), std::optional<NodeId>(nav));
  // The pushed page carries the alternate title, the same one the host shows while the gate is
  // open.
  EXPECT_EQ(patches<qor_core::NavPatch::Push>(),
            (std::vector<qor_core::NavPatch::Push>{{"Item", 1}}));
  EXPECT_EQ(scope.back_handlers->borrow()->size(), 1U);
  gate_open.set(true);
  settle();
  EXPECT_EQ(patches<qor_core::NavPatch::Push>().size(), 1U) << "an open gate pushes once";

  restart();
  gate_open.set(false);
  settle();
  EXPECT_FALSE(state.slot->borrow()->has_value());
  // The order matters: the content is disposed first, then the native view pops, and only then
  // does the page node leave the tree.
  EXPECT_EQ(story(), (std::vector<std::string>{"nav title Items", "dispose items", "nav pop",
                                               "detach " + name(page)}));
  EXPECT_TRUE(scope.back_handlers->borrow()->empty());

  // The native view popped the page: its companion is told so and nothing more is popped.
  gate_open.set(true);
  settle();
  ASSERT_TRUE(state.slot->borrow()->has_value());
  restart();
  // A copy is taken before the call, because handling the pop removes this very entry from the
  // list and the list must not stay borrowed meanwhile.
  const qor_pieces::BackHandler companion = scope.back_handlers->borrow()->back();
  (*companion)(true);
  settle();
  // The native pop writes the gate back to false, so gate and screen agree again. The count of
  // native pops is used up along the way and ends at 0, or the next closing would wrongly skip its
  // pop.
  EXPECT_FALSE(gate_open.get_untracked());
  EXPECT_FALSE(state.slot->borrow()->has_value());
  EXPECT_TRUE(patches<qor_core::NavPatch::Pop>().empty());
  EXPECT_EQ(*state.native_pops->borrow(), 0U);
}

// The pushed page's companion is gone already (the list was cleared with the pages): the page is
// removed all the same and nothing else is taken off.
TEST_F(SectionRoute, AnEmptyCompanionListIsNoTrouble) {
  // The gate stays closed, so the page put in by hand is the only one the disposal has to remove.
  const qor_pieces::SectionRouteState state = register_route(page_route());
  const NodeId page = push_route_page(state);
  scope.back_handlers->borrow_mut()->clear();
  EXPECT_NO_THROW(qor_reactive::dispose_owner(route_owner));
  EXPECT_EQ(parent(page), std::nullopt);
}

// The column starts hidden. "welcome" has no list and changes nothing, "items" shows it and
// "settings" hides it again, so three activations give just two patches.
TEST_F(NavRoutes, TheContentListShowsOnceForItemsAndHidesOnceForSettings) {
  const qor_pieces::ContentListVisibility sync{
      .visible = std::make_shared<qor::BorrowCell<bool>>(false),
      .signal = std::make_shared<qor::BorrowCell<std::optional<qor_reactive::Signal<bool>>>>(),
      .nav = nav,
      .has_content_list = qor::share_fn<bool(const std::string&)>(
          [](const std::string& key) { return key == "items"; }),
      .column = true,
  };
  ActivationState state = make(NavMode::SideBySide);
  // The callback holds its own copy of `sync`, but the copy shares the `visible` cell, which is
  // what carries the last state from one activation to the next.
  state.sync_content_list_visible =
      qor::share_fn<void(const std::string&)>([sync](const std::string& key) { sync(key); });
  for (const std::string_view key : {"welcome", "items", "settings"}) activate(state, key);
  EXPECT_EQ(patches<qor_core::NavPatch::SetContentListVisible>(),
            (std::vector<qor_core::NavPatch::SetContentListVisible>{{true}, {false}}));
}

}  // namespace
}  // namespace qor_pieces_test::nav_routes_test
