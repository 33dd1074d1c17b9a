// Section activation: which page a key leaves shown, in which order the old page goes and the
// new one comes, the back handlers and the content list's place in front, and the sidebar mark.

#include "nav/section_activation.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "activation_test_support.hpp"
#include "nav/nav_thread_state.hpp"
#include "qor_core/routes.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_reactive/context.hpp"

namespace qor_pieces_test::section_activation_test {
namespace {

using qor_pieces::ActivationState;
using qor_pieces::NavMode;
using qor_pieces::NavSection;
using qor_pieces::SectionValue;
using qor_pieces::Source;

class Activation : public SplitViewTest {};

// Side by side the page left is hidden, not disposed: the view forgets it as it forgets a
// removed page, and its return shows the same node again without a build.
TEST_F(Activation, SideBySideTheOldPageIsKeptHiddenAndShownAgainOnItsReturn) {
  const ActivationState state = make(NavMode::SideBySide);
  activate(state, "welcome");
  const NodeId welcome = top_page(state);
  restart();
  activate(state, "items");
  EXPECT_EQ(story(),
            (std::vector<std::string>{"nav pop", "visible " + name(welcome) + " false",
                                      "page Items role 2", "nav push Items 1", "menu select 1"}));
  EXPECT_EQ(parent(welcome), nav);
  EXPECT_EQ(state.pages->borrow()->size(), 1U);
  EXPECT_EQ(state.hidden_pages->borrow()->size(), 1U);
  EXPECT_EQ(handlers(state), 1U);
  EXPECT_EQ(marked(nav), 1U);
  EXPECT_EQ(*state.current_key->borrow(), "items");

  const NodeId items = top_page(state);
  restart();
  activate(state, "welcome");
  EXPECT_EQ(story(), (std::vector<std::string>{"nav pop", "visible " + name(items) + " false",
                                               "visible " + name(welcome) + " true",
                                               "nav push Welcome 0", "menu select 0"}));
  EXPECT_EQ(top_page(state), welcome);
  EXPECT_EQ(state.hidden_pages->borrow()->size(), 1U);
  EXPECT_EQ(handlers(state), 1U);
  EXPECT_EQ(*state.current_key->borrow(), "welcome");

  // The one handler is the clear-selection handler.
  selection.set(SectionValue("welcome"));
  call_newest_handler(state);
  EXPECT_EQ(selection.get_untracked().key(), "");
}

// A hidden page goes for good when dropped, its owner first; the others stay.
TEST_F(Activation, DroppingHiddenPagesDisposesAndDetachesOnlyThoseAsked) {
  const ActivationState state = make(NavMode::SideBySide);
  for (const std::string_view key : {"welcome", "items", "settings"}) activate(state, key);
  restart();
  qor_pieces::drop_hidden_pages(
      state, qor::share_fn<bool(const std::string&)>(
                 [](const std::string& key) { return key == "welcome"; }));
  const std::vector<std::string> told = story();
  ASSERT_EQ(told.size(), 2U);
  EXPECT_EQ(told[0], "dispose welcome");
  EXPECT_TRUE(told[1].starts_with("detach "));
  ASSERT_EQ(state.hidden_pages->borrow()->size(), 1U);
  EXPECT_EQ(state.hidden_pages->borrow()->front().key, "items");

  restart();
  qor_pieces::drop_hidden_pages(state);
  EXPECT_EQ(story().front(), "dispose items");
  EXPECT_TRUE(state.hidden_pages->borrow()->empty());
  EXPECT_EQ(state.pages->borrow()->size(), 1U) << "the shown page stays";
}

TEST_F(Activation, TheCurrentKeyAgainSendsNothingNotEvenAMark) {
  const ActivationState state = make(NavMode::SideBySide);
  activate(state, "items");
  restart();
  activate(state, "items");
  EXPECT_TRUE(story().empty());
}

TEST_F(Activation, AKeyOfNoPageHidesThePageClearsTheMarkAndBuildsNothing) {
  for (const std::string_view key : {"gone", ""}) {
    SCOPED_TRACE(key);
    const ActivationState state = make(NavMode::SideBySide);
    activate(state, "welcome");
    const NodeId welcome = top_page(state);
    restart();
    activate(state, key);
    EXPECT_EQ(story(), (std::vector<std::string>{"nav pop", "visible " + name(welcome) + " false",
                                                 "menu select none"}));
    EXPECT_EQ(state.hidden_pages->borrow()->size(), 1U);
    EXPECT_TRUE(state.pages->borrow()->empty());
    EXPECT_EQ(handlers(state), 0U);
    EXPECT_EQ(marked(nav), std::nullopt);
    EXPECT_EQ(*state.current_key->borrow(), std::nullopt);
  }
}

TEST_F(Activation, WithoutASidebarMenuOnlyTheNavNodeIsMarked) {
  ActivationState state = make(NavMode::SideBySide);
  *state.sidebar->borrow_mut() = std::nullopt;
  activate(state, "settings");
  EXPECT_EQ(marked(nav), 2U);
  EXPECT_EQ(story(), (std::vector<std::string>{"page Settings role 2", "nav push Settings 0"}));
}

TEST_F(Activation, TabsKeepEveryVisitedPageAndOnlySelectItLater) {
  const ActivationState state = make(NavMode::Tabs);
  activate(state, "welcome");
  EXPECT_EQ(story(),
            (std::vector<std::string>{"page Welcome role 2", "nav select 0", "menu select 0"}));
  restart();
  activate(state, "items");
  EXPECT_EQ(story(),
            (std::vector<std::string>{"page Items role 2", "nav select 1", "menu select 1"}));
  restart();
  activate(state, "welcome");
  EXPECT_EQ(story(), (std::vector<std::string>{"nav select 0", "menu select 0"}));
  EXPECT_EQ(state.pages->borrow()->size(), 2U);
  EXPECT_EQ(handlers(state), 0U);
}

// A tab page is built behind an empty scope entry, and the routes it registers see a visibility
// predicate that holds only while its section is selected.
TEST_F(Activation, ATabPageSeesNoEnclosingHostAndIsVisibleOnlyWhileSelected) {
  auto seen_scope = std::make_shared<std::optional<qor_pieces::NavScope>>();
  auto predicates = std::make_shared<std::vector<qor_pieces::VisibilityPredicate>>();
  nav_state->static_pages.borrow_mut()->insert_or_assign(
      "items", qor::share_fn<qor_core::AnyPiece()>([seen_scope, predicates] {
        *seen_scope = qor_pieces::top_nav_scope();
        *predicates = qor_pieces::visibility_predicates();
        return TestLabel("items").into_any();
      }));
  const ActivationState state = make(NavMode::Tabs);
  activate(state, "items");
  EXPECT_FALSE(seen_scope->has_value());
  ASSERT_EQ(predicates->size(), 1U);
  selection.set(SectionValue("items"));
  EXPECT_TRUE((*predicates->front())());
  selection.set(SectionValue("welcome"));
  EXPECT_FALSE((*predicates->front())());
  EXPECT_TRUE(qor_pieces::visibility_predicates().empty());

  // Side by side the page sits in the view's own scope; kept hidden while another section is
  // shown, its routes count only while its section is selected too.
  const ActivationState split = make(NavMode::SideBySide);
  activate(split, "items");
  ASSERT_TRUE(seen_scope->has_value());
  EXPECT_EQ((*seen_scope)->host, nav);
  ASSERT_EQ(predicates->size(), 1U);
  selection.set(SectionValue("items"));
  EXPECT_TRUE((*predicates->front())());
  selection.set(SectionValue("welcome"));
  EXPECT_FALSE((*predicates->front())());
}

TEST_F(Activation, StackedWithTheGateClosedTheListComesToTheFrontOnceAndNoPageIsBuilt) {
  const ActivationState state = make_gated();
  activate(state, "items");
  EXPECT_EQ(story(), (std::vector<std::string>{"nav list-shown true", "nav list-shown true",
                                               "menu select 1"}));
  EXPECT_TRUE(state.pages->borrow()->empty());
  EXPECT_EQ(handlers(state), 1U);
  EXPECT_EQ(*state.current_key->borrow(), "items");

  // Leaving for a section without the list sends the list back with its handler; nothing was
  // built for items, so nothing is popped.
  restart();
  activate(state, "welcome");
  EXPECT_EQ(story(), (std::vector<std::string>{"nav list-shown false", "page Welcome role 2",
                                               "nav push Welcome 0", "menu select 0"}));
  EXPECT_EQ(handlers(state), 1U) << "the welcome page's";
}

TEST_F(Activation, StackedWithTheGateOpenThePageIsAGatePageOverTheList) {
  gate_open.set(true);
  const ActivationState state = make_gated();
  activate(state, "items");
  EXPECT_EQ(story(), (std::vector<std::string>{"nav list-shown true", "page Items role 2",
                                               "nav push Items 1", "menu select 1"}));
  ASSERT_EQ(handlers(state), 2U) << "the list's and the page's";
  call_newest_handler(state);
  EXPECT_FALSE(gate_open.get_untracked()) << "the gate-closing handler";

  // A section without the list sends the list back and drops its handler with the page's.
  const NodeId items = top_page(state);
  restart();
  activate(state, "welcome");
  EXPECT_EQ(story(), (std::vector<std::string>{"dispose items", "nav pop", "detach " + name(items),
                                               "nav list-shown false", "page Welcome role 2",
                                               "nav push Welcome 0", "menu select 0"}));
  EXPECT_EQ(handlers(state), 1U);
  EXPECT_FALSE(*state.content_list_shown->borrow());
}

TEST_F(Activation, TheEmptyKeySendsTheListBackAndDropsItsHandler) {
  const ActivationState state = make_gated();
  activate(state, "items");
  ASSERT_EQ(handlers(state), 1U);
  restart();
  activate(state, "");
  EXPECT_EQ(story(), (std::vector<std::string>{"nav list-shown false", "menu select none"}));
  EXPECT_EQ(handlers(state), 0U);
}

TEST_F(Activation, AReactiveTitleFollowsThroughSetTitleAndAFixedOneSendsNone) {
  auto text = qor_reactive::Signal<std::string>::create("Stock");
  nav_state->sections.clear();
  NavSection items(SectionValue("items"), "");
  items.title = Source<std::string>::reactive([text] { return text.get(); });
  add_section(std::move(items));
  add_section(NavSection(SectionValue("settings"), "Settings"));
  ActivationState state = make(NavMode::SideBySide);
  *state.keys->borrow_mut() = {"items", "settings"};
  *state.titles->borrow_mut() = {"Stock", "Settings"};
  activate(state, "items");
  EXPECT_TRUE(patches<qor_core::NavPatch::SetTitle>().empty());
  text.set("Stock 2");
  settle();
  EXPECT_EQ(patches<qor_core::NavPatch::SetTitle>(),
            (std::vector<qor_core::NavPatch::SetTitle>{{"Stock 2"}}));
  activate(state, "settings");
  restart();
  text.set("Stock 3");
  settle();
  EXPECT_TRUE(patches<qor_core::NavPatch::SetTitle>().empty()) << "gone with the page";

  // Shown again, the kept page pushes its current title and follows it again.
  *state.titles->borrow_mut() = {"Stock 3", "Settings"};
  activate(state, "items");
  EXPECT_EQ(patches<qor_core::NavPatch::Push>(),
            (std::vector<qor_core::NavPatch::Push>{{"Stock 3", 0}}));
  text.set("Stock 4");
  settle();
  EXPECT_EQ(patches<qor_core::NavPatch::SetTitle>(),
            (std::vector<qor_core::NavPatch::SetTitle>{{"Stock 4"}}));
}

TEST_F(Activation, TheContentListTitleNamesAListedSectionsPage) {
  gate_open.set(true);
  ActivationState state = make_gated();
  state.content_list_title = Source<std::string>("Item");
  activate(state, "items");
  EXPECT_EQ(patches<qor_core::NavPatch::Push>(),
            (std::vector<qor_core::NavPatch::Push>{{"Item", 1}}));
}

// A page that, while it is built, declares toolbar items, opens a route and activates another
// section itself meets no held borrow.
TEST_F(Activation, APageBuildMayActivateDeclareAndRouteWhileItIsBuilt) {
  const ActivationState state = make(NavMode::SideBySide);
  nav_state->static_pages.borrow_mut()->insert_or_assign(
      "settings", qor::share_fn<qor_core::AnyPiece()>([state] {
        qor_pieces::activate_section(state, "welcome");
        qor_core::open_route("elsewhere");
        return TestLabel("settings")
            .toolbar(qor_pieces::ToolbarItem::with_text(qor_core::ElementId{"edit"}, "Edit"))
            .into_any();
      }));
  activate(state, "items");
  EXPECT_NO_THROW(activate(state, "settings"));
  EXPECT_EQ(*state.current_key->borrow(), "settings");
  EXPECT_EQ(opened_routes(), (std::vector<std::string>{"elsewhere"}));
  EXPECT_EQ(marked(nav), 2U);
}

// The content of a page being removed may, from its cleanup, call the view's back handlers,
// write the selection and open a route: stacked the switch removes the page, side by side the
// page kept hidden is removed when dropped.
TEST_F(Activation, APageLeavingMayCallHandlersSelectAndRouteWhileItIsRemoved) {
  std::vector<std::string> routes;
  for (const NavMode mode : {NavMode::Stacked, NavMode::SideBySide}) {
    SCOPED_TRACE(static_cast<int>(mode));
    routes.emplace_back("leaving");
    const ActivationState state = make(mode);
    nav_state->static_pages.borrow_mut()->insert_or_assign(
        "welcome", qor::share_fn<qor_core::AnyPiece()>([this, state] {
          qor_reactive::on_cleanup([this, state] {
            const qor_pieces::BackHandler newest = state.back_handlers->borrow()->back();
            (*newest)(false);
            selection.set(SectionValue("settings"));
            qor_core::open_route("leaving");
          });
          return TestLabel("welcome").into_any();
        }));
    selection.set(SectionValue("welcome"));
    activate(state, "welcome");
    EXPECT_NO_THROW(activate(state, "items"));
    if (mode == NavMode::SideBySide) {
      EXPECT_NE(selection.get_untracked().key(), "settings") << "a hidden page is not removed";
      EXPECT_NO_THROW(qor_pieces::drop_hidden_pages(state));
    }
    EXPECT_EQ(selection.get_untracked().key(), "settings");
    EXPECT_EQ(opened_routes(), routes);
    EXPECT_EQ(*state.current_key->borrow(), "items");
  }
}

TEST_F(Activation, ClearSelectionLeavesATypeWithoutAnEmptyValueAlone) {
  auto scenes = qor_reactive::Signal<SectionValue>::create(*(*scene_parser())("items"));
  const qor_pieces::BackHandler starter =
      qor_pieces::clear_selection_handler(scenes, scene_parser());
  (*starter)(true);
  EXPECT_EQ(scenes.get_untracked().key(), "items");
  auto texts = qor_reactive::Signal<SectionValue>::create(SectionValue("items"));
  (*qor_pieces::clear_selection_handler(texts, qor_pieces::text_section_parser()))(true);
  EXPECT_EQ(texts.get_untracked().key(), "");
}

TEST_F(Activation, PoppingAnEmptyHandlerStackTakesNothing) {
  auto stack = std::make_shared<qor::BorrowCell<std::vector<qor_pieces::BackHandler>>>();
  EXPECT_EQ(qor_pieces::pop_back_handler(stack), nullptr);
}

}  // namespace
}  // namespace qor_pieces_test::section_activation_test
