// Page hosts: the detail page pushed over a section's content list while the gate reads true,
// popped when it turns false or the native view went back, the title, the route and the cleanup;
// joined to an enclosing container or in a container of their own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nav/nav_sections.hpp"
#include "nav/nav_thread_state.hpp"
#include "nav/page_hosts.hpp"
#include "nav_pieces_test_support.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_pieces/nav/gated_section_pages.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"

namespace qor_pieces_test::page_hosts_test {
namespace {

using qor_core::NavCommand;
using qor_pieces::NavScope;
using qor_pieces::NavSection;
using qor_pieces::PageHost;
using qor_pieces::PageHostSpec;
using qor_pieces::SectionValue;
using qor_pieces::Source;

// Opens and closes a section's detail page through the `open` signal and checks the tree, the
// navigation commands, the toolbar and the routes that follow. A host is either joined to
// `container` and shares `scope`, or gets a container of its own under the root. The hosts live
// under `host_owner`, so disposing it tears down the host while `container` stays. Commands pile
// up until `clear_updates`, so tests clear them before a step whose commands they count alone.
class PageHosts : public NavPiecesTest {
 protected:
  void SetUp() override {
    NavPiecesTest::SetUp();
    open = qor_reactive::Signal<bool>::create(false);
    container = kind_node("qor.nav");
    // The scope is made for `container`, so the node has to exist first.
    scope = qor_pieces::new_nav_scope(container);
    nav_state = std::make_shared<qor_pieces::NavSectionState>();
    // The key "items" ties three places together: this section, its entry in `static_pages` and
    // `spec().key`. The flag byte 1 comes back as the second field of the `Push` command.
    nav_state->sections.emplace_back(std::in_place_index<0>,
                                     NavSection(SectionValue("items"), "Items").flag_byte(1));
    // The detail brings a toolbar item of its own, so a test can see which pane it lands in and
    // when it leaves.
    nav_state->static_pages.borrow_mut()->emplace(
        "items", qor::share_fn<qor_core::AnyPiece()>([] {
          return TestLabel("Detail")
              .toolbar(qor_pieces::ToolbarItem::with_text(qor_core::ElementId{"edit"}, "Edit"))
              .into_any();
        }));
  }
  // "Item" and "Items" differ on purpose in the checks: the first names the open detail, the
  // second the closed section. The gate is a two-way binding on `open`, so the host can also close
  // itself by writing false.
  PageHostSpec spec() {
    return {
        .key = "items",
        .title = "Items",
        .open_title = Source<std::string>("Item"),
        .gate = qor_reactive::Binding<bool>::from_signal(open),
        .content = qor::share_fn<qor_core::AnyPiece()>([] { return TestLabel("List").into_any(); }),
        .nav_state = nav_state,
        .scope = scope,
    };
  }
  // Returns the list's node, which sits directly in `container`.
  NodeId build_joined(PageHostSpec made) {
    const NodeId list = qor_reactive::with_owner(
        host_owner, [&] { return PageHost::build_joined(std::move(made), container); });
    settle();
    return list;
  }
  // Returns the new container, whose first child is a root page holding the list.
  NodeId build_own(PageHostSpec made) {
    const NodeId own = qor_reactive::with_owner(
        host_owner, [&] { return PageHost::build_own(std::move(made), root()); });
    settle();
    return own;
  }
  void gate(bool value) {
    open.set(value);
    settle();
  }
  // Counts since the last `clear_updates`, not since the host was built.
  std::size_t pushes() const { return sent<NavCommand::Push>().size(); }
  std::size_t pops() const { return sent<NavCommand::Pop>().size(); }

  qor_reactive::OwnerKey host_owner = child_owner();
  qor_reactive::Signal<bool> open;
  NodeId container;
  NavScope scope;
  std::shared_ptr<qor_pieces::NavSectionState> nav_state;
};

TEST_F(PageHosts, OpeningPushesOneDetailTitledWithTheOpenTitle) {
  build_joined(spec());
  ASSERT_EQ(child_count(container), 1U);  // the list, built in place
  clear_updates();
  gate(true);
  EXPECT_EQ(sent<NavCommand::Push>(), (std::vector<NavCommand::Push>{{"Item", 1}}));
  EXPECT_EQ(child_count(container), 2U);
  // An open detail registers one back handler in the shared scope; closing has to take it out
  // again.
  EXPECT_EQ(scope.back_handlers->borrow()->size(), 1U);
  EXPECT_EQ(sent<NavCommand::SetTitle>(), (std::vector<NavCommand::SetTitle>{{"Item"}}));
  clear_updates();
  open.set(true);  // true again
  settle();
  EXPECT_TRUE(updates().nav.empty());
  EXPECT_EQ(child_count(container), 2U);
}

TEST_F(PageHosts, WithoutAnOpenTitleTheDetailCarriesTheSectionTitle) {
  PageHostSpec made = spec();
  made.open_title.reset();
  build_joined(std::move(made));
  // The section title is already sent at the build. Opening then leaves the title as it is, so no
  // second `SetTitle` follows below.
  EXPECT_EQ(sent<NavCommand::SetTitle>(), (std::vector<NavCommand::SetTitle>{{"Items"}}));
  clear_updates();
  gate(true);
  EXPECT_EQ(sent<NavCommand::Push>(), (std::vector<NavCommand::Push>{{"Items", 1}}));
  EXPECT_TRUE(sent<NavCommand::SetTitle>().empty());
}

TEST_F(PageHosts, ClosingPopsOnceDetachesThePageAndForgetsItsSize) {
  build_joined(spec());
  gate(true);
  const NodeId page = *last_created("qor.nav_page");
  // Reports a size for the page so that the scope records one; without it the empty `page_sizes`
  // after closing would prove nothing.
  qor_core::dispatch_event(page.bits(), qor_core::TreeEvent::Resized{300, 200});
  ASSERT_EQ(scope.page_sizes->borrow()->count(page), 1U);
  clear_updates();
  gate(false);
  EXPECT_EQ(pops(), 1U);
  EXPECT_EQ(child_count(container), 1U);
  EXPECT_EQ(parent(page), std::nullopt);
  EXPECT_TRUE(scope.page_sizes->borrow()->empty());
  EXPECT_TRUE(scope.back_handlers->borrow()->empty());
  // The title changes back from "Item" to "Items" once the detail is gone.
  EXPECT_EQ(sent<NavCommand::SetTitle>(), (std::vector<NavCommand::SetTitle>{{"Items"}}));
}

TEST_F(PageHosts, TheDetailsToolbarItemsGoToItsPageAndGoWithIt) {
  build_joined(spec());
  gate(true);
  ASSERT_EQ(bar().size(), 1U);
  EXPECT_EQ(bar()[0].id, "edit");
  EXPECT_EQ(bar()[0].pane, qor_core::ToolbarPane::Content);
  gate(false);
  EXPECT_TRUE(bar().empty());
}

TEST_F(PageHosts, BackEventsOnAnOwnContainerCloseTheDetailPoppingOnlyWhenNeeded) {
  // If the native view has already gone back, a `Pop` would be one too many, so none is sent;
  // otherwise the host sends one.
  struct Case {
    bool popped_natively;
    std::size_t pops;
  } const cases[] = {{true, 0}, {false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.popped_natively);
    const NodeId own = build_own(spec());
    gate(true);
    ASSERT_EQ(pushes(), 1U);
    clear_updates();
    qor_core::dispatch_event(own.bits(), qor_core::TreeEvent::NavigationBack{c.popped_natively});
    settle();
    // The host wrote false through the gate's binding; the test did not touch `open` after
    // opening.
    EXPECT_FALSE(open.get_untracked());
    EXPECT_EQ(pops(), c.pops);
    EXPECT_EQ(child_count(own), 1U);  // the root page with the list
    // Each round needs a fresh host. The updates are cleared after the teardown, so its commands
    // do not count in the next round.
    qor_reactive::dispose_owner(host_owner);
    host_owner = child_owner();
    settle();
    clear_updates();
  }
}

TEST_F(PageHosts, AnOwnContainerHoldsTheListOnItsRootPageWithTheToolbars) {
  PageHostSpec made = spec();
  // The "add" item belongs to the list's page and is there before any detail is opened.
  made.toolbars.push_back(qor_pieces::ToolbarItems::single(
      qor_pieces::ToolbarItem::with_text(qor_core::ElementId{"add"}, "Add")));
  const NodeId own = build_own(std::move(made));
  EXPECT_EQ(qor_core::with_tree(
                [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).kind(own); }),
            "qor.nav");
  ASSERT_EQ(child_count(own), 1U);
  ASSERT_EQ(bar().size(), 1U);
  EXPECT_EQ(bar()[0].id, "add");
  gate(true);
  EXPECT_EQ(child_count(own), 2U);
  EXPECT_EQ(pushes(), 1U);
}

TEST_F(PageHosts, TheRouteResetClosesAnOpenDetailOnlyForTheRoot) {
  build_joined(spec());
  // Closed: the host refuses and the test's own route takes the name.
  EXPECT_TRUE(qor_core::open_route(""));
  // `open_route` returns true whoever takes the name, so the length of `opened_routes` tells who
  // did: it grows only when the host refused. Here it goes to 1, then to 2 for "items", and stays
  // at 2 for the reset.
  EXPECT_EQ(opened_routes().size(), 1U);
  gate(true);
  EXPECT_TRUE(qor_core::open_route("items"));  // a named segment: refused by the host
  EXPECT_TRUE(open.get_untracked());
  EXPECT_EQ(opened_routes().size(), 2U);
  EXPECT_TRUE(qor_core::open_route(""));
  EXPECT_EQ(opened_routes().size(), 2U) << "the host took the reset";
  // The pop is checked after settling, once the closed gate has taken effect.
  settle();
  EXPECT_FALSE(open.get_untracked());
  EXPECT_EQ(pops(), 1U);
}

TEST_F(PageHosts, DisposingTheHostPopsAnOpenDetailAndUnregistersTheRoute) {
  build_joined(spec());
  gate(true);
  clear_updates();
  qor_reactive::dispose_owner(host_owner);
  settle();
  // `open` is still true here, so the pop comes from the disposal and not from the gate.
  EXPECT_EQ(pops(), 1U);
  EXPECT_EQ(child_count(container), 1U);
  EXPECT_TRUE(bar().empty());
  EXPECT_TRUE(qor_core::open_route(""));
  EXPECT_EQ(opened_routes().size(), 1U) << "only the test's route is left";
  // The signal outlives the host. Turning it false now must not pop a second time.
  gate(false);
  EXPECT_EQ(pops(), 1U);
}

// The section pieces an application names: a stack of its own, a page joined to the view it
// is built in, and a page built outside any view, which has none to join and stacks itself.
TEST_F(PageHosts, SectionStackAndSectionPageAreTheHostsForAnApplicationsSection) {
  auto built = std::make_shared<int>(0);
  // Makes a new spec for each of the three hosts below, all on the same `open` signal and the same
  // `built` counter.
  const auto section_spec = [&] {
    return qor_pieces::SectionPageSpec(
        NavSection(SectionValue("notes"), "Notes").page_builder([built] {
          ++*built;
          return TestLabel("Note").into_any();
        }),
        qor_reactive::Binding<bool>::from_signal(open),
        qor::share_fn<qor_core::AnyPiece()>([] { return TestLabel("Notes list").into_any(); }));
  };
  const auto kind = [](NodeId node) {
    return qor_core::with_tree(
        [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).kind(node); });
  };

  const NodeId own = qor_reactive::with_owner(
      host_owner, [&] { return qor_pieces::SectionStack(section_spec()).build(root()); });
  settle();
  EXPECT_EQ(kind(own), "qor.nav");
  EXPECT_EQ(child_count(own), 1U);  // the root page with the list
  gate(true);
  EXPECT_EQ(child_count(own), 2U);
  // No open title and no flag byte were given, so the push carries the section's title and 0.
  EXPECT_EQ(sent<NavCommand::Push>(), (std::vector<NavCommand::Push>{{"Notes", 0}}));
  EXPECT_EQ(*built, 1) << "the section's own page is the one pushed";
  gate(false);
  EXPECT_EQ(child_count(own), 1U);
  qor_reactive::dispose_owner(host_owner);
  host_owner = child_owner();
  settle();

  // Makes `scope` the enclosing view for the build alone; the page joins it because it is pushed
  // at that time.
  qor_pieces::push_nav_scope(scope);
  const NodeId joined = qor_reactive::with_owner(
      host_owner, [&] { return qor_pieces::SectionPage(section_spec()).build(container); });
  qor_pieces::pop_nav_scope();
  settle();
  EXPECT_EQ(parent(joined), std::optional<NodeId>(container));
  // The stack built earlier hung under the root, so the list is the first child `container` gets.
  EXPECT_EQ(child_count(container), 1U);
  gate(true);
  EXPECT_EQ(child_count(container), 2U) << "the page is pushed into the enclosing view";
  // Closes the detail before the disposal, so the last host starts with the gate false.
  gate(false);
  qor_reactive::dispose_owner(host_owner);
  host_owner = child_owner();
  settle();

  // No view scope is pushed now, so the same piece has nothing to join and makes a container
  // itself.
  const NodeId alone = qor_reactive::with_owner(
      host_owner, [&] { return qor_pieces::SectionPage(section_spec()).build(root()); });
  settle();
  EXPECT_EQ(kind(alone), "qor.nav");
}

// The list's window scope answers whether its items are to be shown: only while the detail is
// closed and the enclosing scope's own predicate holds.
TEST_F(PageHosts, TheListsScopeHoldsWhileTheDetailIsClosedAndTheEnclosingScopeHolds) {
  auto list_scope = std::make_shared<qor_core::ScopeHandle>();
  auto list_pane = std::make_shared<qor_core::ToolbarPane>(qor_core::ToolbarPane::Window);
  PageHostSpec made = spec();
  // The scope is current only while the list is being built, so the content function copies its
  // handle and pane out for the checks below.
  made.content = qor::share_fn<qor_core::AnyPiece()>([list_scope, list_pane] {
    *list_scope = qor_core::current_window_handle();
    *list_pane = qor_core::current_window_pane();
    return TestLabel("List").into_any();
  });
  auto page_shown = std::make_shared<bool>(true);
  const NodeId page = kind_node("qor.nav_page");
  // Stands for the page around the host. Its predicate reads `page_shown` at each call, so the
  // test can change the answer later without a signal.
  qor_core::push_window_scope(page, root(),
                              qor::share_fn<bool()>([page_shown] { return *page_shown; }),
                              qor_core::ToolbarPane::Content);
  build_joined(std::move(made));
  qor_core::pop_window_scope();
  ASSERT_TRUE(*list_scope);
  // The host gives the list a pane of its own instead of passing on the enclosing `Content`.
  EXPECT_EQ(*list_pane, qor_core::ToolbarPane::ContentList);
  struct Case {
    bool detail_open;
    bool page_shown;
    bool list_shown;
  } const cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.detail_open << c.page_shown);
    gate(c.detail_open);
    *page_shown = c.page_shown;
    EXPECT_EQ((**list_scope)(), c.list_shown);
  }
}

// A narrow tab presentation gives each tab its own container; switching to the stacked
// presentation tears that host down and the joined host reopens the detail in the enclosing one.
TEST_F(PageHosts, TheChoiceSwapsAnOwnContainerForAJoinedHostKeepingTheDetailOpen) {
  // Must start as `Tabs`, because the first half of the test needs the host with its own
  // container.
  auto presentation = qor_reactive::Signal<qor_core::NavPresentation>::create(qor_core::NavPresentation::Tabs);
  const NodeId window = qor_core::add_layout_node(
      root(), std::make_shared<const qor_core::FirstChildLayout>(), {}, 0);  // not measured yet
  const NodeId choice = qor_reactive::with_owner(host_owner, [&] {
    return qor_core::build_any(qor_pieces::page_host_choice(spec(), presentation, window), root());
  });
  settle();
  // The chosen host is built beneath the choice's node, so its container is found as the first
  // child there.
  const NodeId own = *qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).first_child(choice); });
  EXPECT_EQ(qor_core::with_tree(
                [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).kind(own); }),
            "qor.nav");
  gate(true);
  EXPECT_EQ(child_count(own), 2U);
  // While the host has its own container, the enclosing one gets nothing.
  EXPECT_EQ(child_count(container), 0U);
  clear_updates();
  // `open` stays true through the swap. The old host pops its detail as it is torn down, and the
  // new one finds the gate true and pushes at once.
  presentation.set(qor_core::NavPresentation::Stacked);
  settle();
  EXPECT_EQ(pops(), 1U) << "the own container's detail";
  EXPECT_EQ(pushes(), 1U) << "reopened in the enclosing container";
  // The list is built under the choice, not in `container`, so the one child here is the reopened
  // detail, with its one back handler.
  EXPECT_EQ(child_count(container), 1U);
  EXPECT_EQ(scope.back_handlers->borrow()->size(), 1U);
}

}  // namespace
}  // namespace qor_pieces_test::page_hosts_test
