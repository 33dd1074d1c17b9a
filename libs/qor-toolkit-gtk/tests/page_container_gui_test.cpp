// Page containers through the real backend: tabs and their user actions, view stacks, our own
// navigation view under the navigation commands, and the split's sidebar toggle.
#include "structure/page_container.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "compat/nav_view.hpp"
#include "layout/qor_cell.hpp"
#include "qor_testing/gui_environment.hpp"
#include "painted_frames_fixture.hpp"
#include "structure_fixture.hpp"

namespace qor_toolkit_gtk::page_container_gui_test {
namespace {

using qor_core::GRef;
using qor_core::NavCommand;
using qor_core::TreeEvent;

// Fixture for a navigation container with a tab bar, created as node 1, which is why the expected
// events start with 1. state_ points into the container's state variant, so it is valid only while
// nav_ lives and the container keeps that state.
class Tabs : public StructureTest {
 protected:
  void SetUp() override {
    StructureTest::SetUp();
    qor_core::NavProps props;
    // Giving a tab bar is what makes the container hold a TabViewState; std::get in the line after
    // next would throw for any other state. The first field becomes the tooltip of the new-tab
    // button.
    props.tab_bar = qor_core::NavTabBar{"New tab", "", true};
    nav_ = create("qor.nav", props, 1);
    state_ = &std::get<TabViewState>(page_container_of(widget_of(nav_))->state);
  }
  AdwTabView* view() const { return ADW_TAB_VIEW(state_->view.get()); }
  AdwTabPage* nth(int i) const { return adw_tab_view_get_nth_page(view(), i); }
  // Attaches a page for a section counted from 1; section 0 means the accessory box instead of a
  // tab. The returned reference keeps the child alive, so a test can still look at it after
  // detaching it.
  GRef<GObject> add(std::uint64_t node, std::string title, std::uint32_t section) {
    GRef<GObject> child = page(node, std::move(title), qor_core::NavPageRole::SectionPage, section);
    backend_.attach_child(nav_.get(), child.get(), 0);
    return child;
  }
  // Keys and titles run in parallel and section n uses entry n - 1, so section 2 is "items" with
  // the title "Items". The 1 is the node that tab events are reported for; before this call the
  // container reports none.
  void sections() {
    set_tab_sections(widget_of(nav_), 1, {"home", "items", "more"}, {"Home", "Items", "More"});
  }

  GRef<GObject> nav_;
  TabViewState* state_ = nullptr;
};

TEST_F(Tabs, CloseButtonReportsTheKeyAndTheTabStays) {
  sections();
  add(10, "a", 1);
  add(11, "b", 2);
  // Closing through AdwTabView takes the same path as the close button. The container turns the
  // request into an event and keeps the tab; the tab goes when the core detaches the child. Tab 1
  // holds section 2, hence the key "items".
  adw_tab_view_close_page(view(), nth(1));
  EXPECT_EQ(adw_tab_view_get_n_pages(view()), 2);
  EXPECT_EQ(*events_, (Delivered{{1, TreeEvent::Named{"items", "qor:tab-close", 0}}}));
}

TEST_F(Tabs, RemovalByTheCoreClosesTheTabQuietly) {
  sections();
  add(10, "a", 1);
  GRef<GObject> b = add(11, "b", 2);
  backend_.detach_child(nav_.get(), b.get());
  EXPECT_EQ(adw_tab_view_get_n_pages(view()), 1);
  // The child must be free of its wrapper too, not just out of the tab view, or it could not be
  // given another parent.
  EXPECT_EQ(gtk_widget_get_parent(widget_of(b)), nullptr);
  EXPECT_TRUE(events_->empty());
}

TEST_F(Tabs, DraggingReportsTheKeyAndTheNewPosition) {
  sections();
  add(10, "a", 1);
  add(11, "b", 2);
  add(12, "c", 3);
  // Tab 0 belongs to section 1, so the event carries its key "home", and its value is the position
  // the tab ends at, 2.
  adw_tab_view_reorder_page(view(), nth(0), 2);
  EXPECT_EQ(*events_, (Delivered{{1, TreeEvent::Named{"home", "qor:tab-move", 2.0}}}));
}

TEST_F(Tabs, SelectionByCommandIsQuietAndByTheUserReported) {
  add(10, "a", 1);
  add(11, "b", 2);
  add(12, "c", 3);
  // Until the sections name the tab node, nothing is reported.
  adw_tab_view_set_selected_page(view(), nth(1));
  EXPECT_TRUE(events_->empty());
  sections();
  // The command takes a tab index counted from 0, so 2 is the last of three tabs and 3 is out of
  // range, which leaves the selection alone.
  command(nav_, NavCommand::SelectPage{2});
  EXPECT_EQ(adw_tab_view_get_selected_page(view()), nth(2));
  command(nav_, NavCommand::SelectPage{3});  // beyond the last tab
  EXPECT_EQ(adw_tab_view_get_selected_page(view()), nth(2));
  EXPECT_TRUE(events_->empty());
  // A call straight on the AdwTabView stands in for the user's click. The same selection made
  // through the command above is not reported, so the core never hears its own change echoed back.
  adw_tab_view_set_selected_page(view(), nth(0));
  EXPECT_EQ(*events_, (Delivered{{1, TreeEvent::Selected{0}}}));
}

TEST_F(Tabs, SectionZeroGoesIntoTheAccessoryBox) {
  GtkWidget* accessory = widget_of(state_->accessory);
  // The box shows only while it holds something: hidden when empty, shown by the first child, and
  // hidden again once that child is detached.
  EXPECT_FALSE(gtk_widget_get_visible(accessory));
  GRef<GObject> search = add(10, "search", 0);
  EXPECT_EQ(gtk_widget_get_parent(widget_of(search)), accessory);
  EXPECT_TRUE(gtk_widget_get_visible(accessory));
  EXPECT_EQ(adw_tab_view_get_n_pages(view()), 0);
  // An accessory is not a page at all. An entry here would shift the indices that the selection
  // and reorder commands count by.
  EXPECT_TRUE(page_container_of(widget_of(nav_))->pages.empty());
  backend_.detach_child(nav_.get(), search.get());
  EXPECT_EQ(gtk_widget_get_parent(widget_of(search)), nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(accessory));
}

TEST_F(Tabs, TitlesComeFromTheSectionsThenThePageThenQor) {
  add(10, "Own title", 1);
  add(11, "", 2);
  // No sections are set yet, so the page's own title is used, and the page with an empty title
  // falls back to "Qor".
  EXPECT_STREQ(adw_tab_page_get_title(nth(0)), "Own title");
  EXPECT_STREQ(adw_tab_page_get_title(nth(1)), "Qor");
  sections();
  // Section 3 now has an entry, so its title "More" wins over the title the page brought along.
  add(13, "ignored", 3);
  EXPECT_STREQ(adw_tab_page_get_title(nth(2)), "More");
  // Keys recorded at attach retitle their tabs when the sections change.
  set_tab_sections(widget_of(nav_), 1, {"more"}, {"Renamed"});
  EXPECT_STREQ(adw_tab_page_get_title(nth(2)), "Renamed");
}

TEST_F(Tabs, NewTabButtonAndBarVisibility) {
  GtkWidget* bar = widget_of(state_->bar);
  // There are no tabs yet, and autohide would take the bar away together with its new-tab button.
  EXPECT_FALSE(adw_tab_bar_get_autohide(ADW_TAB_BAR(bar)));
  GtkWidget* button = adw_tab_bar_get_end_action_widget(ADW_TAB_BAR(bar));
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(gtk_widget_get_tooltip_text(button), "New tab");
  // The request is about no existing tab, so the event's key is empty.
  g_signal_emit_by_name(button, "clicked");
  EXPECT_EQ(*events_, (Delivered{{1, TreeEvent::Named{"", "qor:tab-new", 0}}}));
  set_tab_bar_visible(widget_of(nav_), false);
  EXPECT_FALSE(gtk_widget_get_visible(bar));
}

TEST_F(Tabs, ReorderMovesTheTabsIntoTheNewOrder) {
  GRef<GObject> a = add(10, "a", 1);
  GRef<GObject> b = add(11, "b", 2);
  GRef<GObject> c = add(12, "c", 3);
  // Each entry is an old index, listed in the new order: old tab 2 comes first, then 0, then 1,
  // which turns a, b, c into c, a, b. Index 7 names no tab and is passed over.
  command(nav_, NavCommand::ReorderPages{{2, 0, 1, 7}});
  // The tab's own child is a wrapper, and the attached widget is the first child inside it.
  auto child_at = [&](int i) { return gtk_widget_get_first_child(adw_tab_page_get_child(nth(i))); };
  EXPECT_EQ(child_at(0), widget_of(c));
  EXPECT_EQ(child_at(1), widget_of(a));
  EXPECT_EQ(child_at(2), widget_of(b));
  EXPECT_TRUE(events_->empty());
}

class ViewStack : public StructureTest {};

TEST_F(ViewStack, PagesAreNamedBySectionAndSelectedQuietly) {
  qor_core::NavProps props;
  // The Tabs presentation without a tab bar builds an AdwViewStack, not the AdwTabView of the
  // fixture above.
  props.presentation = qor_core::NavPresentation::Tabs;
  GRef<GObject> nav = create("qor.nav", props, 1);
  auto& stack = std::get<ViewStackState>(page_container_of(widget_of(nav))->state);
  AdwViewStack* view_stack = ADW_VIEW_STACK(stack.stack.get());
  GRef<GObject> first = page(10, "First", qor_core::NavPageRole::SectionPage, 1);
  GRef<GObject> second = page(11, "", qor_core::NavPageRole::SectionPage, 2);
  GRef<GObject> hidden = page(12, "Hidden", qor_core::NavPageRole::SectionPage, 0);
  // A page is named "p" plus its section, so these three become p1, p2 and p0. Section 0 is an
  // ordinary child of the stack here, but its page is marked not visible.
  for (const GRef<GObject>* child : {&first, &second, &hidden}) {
    backend_.attach_child(nav.get(), child->get(), 0);
  }
  // The first page attached stays in front while the later ones arrive.
  EXPECT_STREQ(adw_view_stack_get_visible_child_name(view_stack), "p1");
  AdwViewStackPage* p2 =
      adw_view_stack_get_page(view_stack, adw_view_stack_get_child_by_name(view_stack, "p2"));
  EXPECT_STREQ(adw_view_stack_page_get_title(p2), "Qor");
  AdwViewStackPage* p0 =
      adw_view_stack_get_page(view_stack, adw_view_stack_get_child_by_name(view_stack, "p0"));
  EXPECT_FALSE(adw_view_stack_page_get_visible(p0));

  // The command counts from 0 and the names from 1: index 1 selects p2, and index 8 finds no child
  // and changes nothing.
  command(nav, NavCommand::SelectPage{1});
  EXPECT_STREQ(adw_view_stack_get_visible_child_name(view_stack), "p2");
  command(nav, NavCommand::SelectPage{8});  // no such child
  EXPECT_STREQ(adw_view_stack_get_visible_child_name(view_stack), "p2");
  EXPECT_TRUE(events_->empty());
  // A change made on the stack itself counts as the user's and is translated back to the index, so
  // p1 is reported as 0.
  adw_view_stack_set_visible_child_name(view_stack, "p1");
  EXPECT_EQ(*events_, (Delivered{{1, TreeEvent::Selected{0}}}));

  // Detaching both drops the name from the stack and leaves the child without a parent, ready to
  // be attached elsewhere.
  backend_.detach_child(nav.get(), second.get());
  EXPECT_EQ(adw_view_stack_get_child_by_name(view_stack, "p2"), nullptr);
  EXPECT_EQ(gtk_widget_get_parent(widget_of(second)), nullptr);
}

// Fixture for the Stacked presentation, where the container's widget is itself the QorNavView. Two
// pages are attached, so root_ lies at the bottom and detail_ shows on top.
class NavigationView : public StructureTest {
 protected:
  void SetUp() override {
    StructureTest::SetUp();
    qor_core::NavProps props;
    props.presentation = qor_core::NavPresentation::Stacked;
    nav_ = create("qor.nav", props, 1);
    root_ = page(10, "Root");
    detail_ = page(11, "Detail");
    backend_.attach_child(nav_.get(), root_.get(), 0);
    backend_.attach_child(nav_.get(), detail_.get(), 1);
  }
  std::vector<GtkWidget*> stack() const { return nav_view_stack(widget_of(nav_)); }
  GtkWidget* top() const { return nav_view_visible_page(widget_of(nav_)); }

  GRef<GObject> nav_, root_, detail_;
};

TEST_F(NavigationView, FirstPageHoldsTheChildAndLaterOnesAHeader) {
  ASSERT_EQ(stack().size(), 2u);
  // The first page carries the attached widget directly and has no header. Later pages wrap theirs
  // in a qor cell under a header, so code that looks for the child there has one more level to go
  // through.
  EXPECT_EQ(nav_page_child(stack()[0]), widget_of(root_));
  EXPECT_EQ(nav_page_back_button(stack()[0]), nullptr);
  GtkWidget* cell = nav_page_child(stack()[1]);
  EXPECT_TRUE(is_qor_cell(cell));
  EXPECT_EQ(gtk_widget_get_parent(widget_of(detail_)), cell);
  EXPECT_NE(nav_page_back_button(stack()[1]), nullptr);
  EXPECT_EQ(nav_page_title(stack()[1]), "Detail");
  EXPECT_TRUE(events_->empty());
}

TEST_F(NavigationView, TheUsersPopIsReportedAndTheCommandsPopIsNot) {
  // The click has already popped the page when the event arrives, and the event says so with true.
  g_signal_emit_by_name(nav_page_back_button(top()), "clicked");
  EXPECT_EQ(*events_, (Delivered{{1, TreeEvent::NavigationBack{true}}}));
  GRef<GObject> again = page(12, "Again");
  // Only the root is left after the click and a root cannot be popped, so the command needs a
  // fresh page to act on.
  backend_.attach_child(nav_.get(), again.get(), 2);
  command(nav_, NavCommand::Pop{});
  EXPECT_EQ(stack().size(), 1u);
  // Still the one event from the click: the command's pop added none.
  EXPECT_EQ(events_->size(), 1u);
}

TEST_F(NavigationView, BlockBackMakesTheTopPageUnpoppable) {
  // The lock is passed on to the top page's can-pop flag, which hides its back button and also
  // refuses the user's pop by any other way.
  command(nav_, NavCommand::SetPopLock{true});
  EXPECT_FALSE(nav_page_can_pop(top()));
  EXPECT_FALSE(gtk_widget_get_visible(nav_page_back_button(top())));
  EXPECT_FALSE(nav_view_pop_by_user(widget_of(nav_)));
  command(nav_, NavCommand::SetPopLock{false});
  EXPECT_TRUE(nav_page_can_pop(top()));
  EXPECT_TRUE(events_->empty());
}

// The commands a navigation view has no use for leave it as it is.
TEST_F(NavigationView, OtherCommandsLeaveThePagesAlone) {
  const std::vector<GtkWidget*> before = stack();
  // Push is among them because pages reach this view through attach_child, not through the
  // command. SetTitle is the reason the loop also compares the top page's title. A failure prints
  // the index of the change within the variant.
  for (NavCommand::Change change : {NavCommand::Change{NavCommand::Push{"Pushed", 1}},
                                    NavCommand::Change{NavCommand::SetTitle{std::string("Title")}},
                                    NavCommand::Change{NavCommand::SetPresentation{qor_core::NavPresentation::Tabs}},
                                    NavCommand::Change{NavCommand::SelectPage{0}},
                                    NavCommand::Change{NavCommand::SetContentListVisible{false}},
                                    NavCommand::Change{NavCommand::SetContentListShown{true}},
                                    NavCommand::Change{NavCommand::Gate{true}}}) {
    command(nav_, change);
    EXPECT_EQ(stack(), before) << change.index();
    EXPECT_EQ(top(), before.back()) << change.index();
    EXPECT_EQ(nav_page_title(top()), "Detail") << change.index();
  }
  EXPECT_TRUE(events_->empty());
}

TEST_F(NavigationView, ReorderRebuildsThePageListOnly) {
  // The new order {1, 0} puts old page 1, node 11, first and old page 0, node 10, second.
  command(nav_, NavCommand::ReorderPages{{1, 0}});
  const auto& pages = page_container_of(widget_of(nav_))->pages;
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].node, 11u);
  EXPECT_EQ(pages[1].node, 10u);
  // The native stack keeps its order: only the top may ever leave it.
  EXPECT_EQ(nav_page_child(stack()[0]), widget_of(root_));
}

TEST_F(NavigationView, DetachingAPageTakesItOffTheStackQuietly) {
  backend_.detach_child(nav_.get(), detail_.get());
  EXPECT_EQ(stack().size(), 1u);
  EXPECT_EQ(gtk_widget_get_parent(widget_of(detail_)), nullptr);
  // Unlike a pop, detaching may take the root as well and leaves the view empty.
  backend_.detach_child(nav_.get(), root_.get());
  EXPECT_TRUE(stack().empty());
  EXPECT_EQ(gtk_widget_get_parent(widget_of(root_)), nullptr);
  EXPECT_TRUE(events_->empty());
}

class SplitToggle : public StructureTest {
 protected:
  // Whether the column shows: shown itself, in the page the split's stack shows.
  static bool column_shown(const SplitState& split) {
    // The column's own flag is not enough. The stack may be showing wide_pane, and then the column
    // is out of sight with inner_paned, whatever its flag says.
    return gtk_widget_get_visible(widget_of(split.panes[1])) &&
           gtk_stack_get_visible_child(GTK_STACK(split.main_stack.get())) ==
               widget_of(split.inner_paned);
  }
  // A three-pane split whose content list, 260 wide, starts hidden.
  GRef<GObject> split_with_hidden_column() {
    qor_core::NavProps props;
    props.content_list_width = 260;
    props.content_list_visible = false;
    return create("qor.nav", props, 1);
  }
};

TEST_F(SplitToggle, TogglingTwiceRestoresTheSidebarAndItsDivider) {
  qor_core::NavProps props;
  props.content_list_width = 260;
  GRef<GObject> nav = create("qor.nav", props, 1);
  auto& split = std::get<SplitState>(page_container_of(widget_of(nav))->state);
  GtkWidget* sidebar = widget_of(split.panes[0]);
  GtkPaned* outer = GTK_PANED(split.outer_paned.get());
  gtk_paned_set_position(outer, 300);
  // A divider moved while the sidebar shows is recorded at once, and this is the position that
  // showing the sidebar again goes back to.
  EXPECT_EQ(split.sidebar_position, 300);

  EXPECT_TRUE(backend_.toggle_split_pane(nav.get()));
  EXPECT_FALSE(gtk_widget_get_visible(sidebar));
  EXPECT_TRUE(split.collapsed);
  gtk_paned_set_position(outer, 10);  // moved while hidden: not remembered
  EXPECT_TRUE(backend_.toggle_split_pane(nav.get()));
  EXPECT_TRUE(gtk_widget_get_visible(sidebar));
  // Back at 300: the move to 10 was made while collapsed, so it was never recorded.
  EXPECT_EQ(gtk_paned_get_position(outer), 300);

  // A Stacked container without the automatic flag is a navigation view and has no panes to
  // toggle, so the call returns false, as it does for null.
  GRef<GObject> other = create(
      "qor.nav",
      qor_core::NavProps{std::nullopt, "", std::nullopt, std::nullopt, false, false, true,
                         qor_core::NavPresentation::Stacked},
      2);
  EXPECT_FALSE(backend_.toggle_split_pane(other.get()));
  EXPECT_FALSE(backend_.toggle_split_pane(nullptr));
}

// Both flags are applied as given, whatever the panes showed before; a repeat changes nothing.
TEST_F(SplitToggle, PanesShowAsAskedAndTheSidebarComesBackAtItsDivider) {
  GRef<GObject> nav = split_with_hidden_column();
  auto& split = std::get<SplitState>(page_container_of(widget_of(nav))->state);
  GtkWidget* sidebar = widget_of(split.panes[0]);
  GtkPaned* outer = GTK_PANED(split.outer_paned.get());
  gtk_paned_set_position(outer, 300);

  struct Case {
    bool sidebar;
    bool column;
  };
  // Each case starts from the state the one before left. The second repeats the first, the third
  // flips both flags at once, and the others change one or both, so neither flag can depend on the
  // other.
  for (const Case c : {Case{false, true}, Case{false, true}, Case{true, false}, Case{true, true},
                       Case{false, false}, Case{true, false}}) {
    EXPECT_TRUE(backend_.set_split_panes_visible(nav.get(), c.sidebar, c.column));
    EXPECT_EQ(gtk_widget_get_visible(sidebar) != FALSE, c.sidebar) << c.sidebar << c.column;
    EXPECT_EQ(split.collapsed, !c.sidebar);
    EXPECT_EQ(column_shown(split), c.column) << c.sidebar << c.column;
    EXPECT_EQ(split.column_visible, c.column);
    // The outer divider is compared only while the sidebar shows; its position means nothing with
    // one side hidden. The same holds for the inner divider and the column below.
    if (c.sidebar) {
      EXPECT_EQ(gtk_paned_get_position(outer), 300);
    }
    // The column starts hidden, so its divider has to come from content_list_width, 260, the first
    // time it is shown.
    if (c.column) {
      EXPECT_EQ(gtk_paned_get_position(GTK_PANED(split.inner_paned.get())), 260);
    }
  }
  // The toggle goes on from the state the flags left.
  EXPECT_TRUE(backend_.toggle_split_pane(nav.get()));
  EXPECT_FALSE(gtk_widget_get_visible(sidebar));

  GRef<GObject> stacked =
      create("qor.nav",
             qor_core::NavProps{std::nullopt, "", std::nullopt, std::nullopt, false, false, true,
                                qor_core::NavPresentation::Stacked},
             2);
  EXPECT_FALSE(backend_.set_split_panes_visible(stacked.get(), true, true));
  EXPECT_FALSE(backend_.set_split_panes_visible(nullptr, true, true));
}

TEST_F(SplitToggle, ContentListCommandShowsTheColumnAtItsWidth) {
  GRef<GObject> nav = split_with_hidden_column();
  auto& split = std::get<SplitState>(page_container_of(widget_of(nav))->state);
  EXPECT_FALSE(column_shown(split));
  command(nav, NavCommand::SetContentListVisible{true});
  EXPECT_TRUE(column_shown(split));
  // Nothing has placed this divider before, so showing the column must also set it to the asked
  // width.
  EXPECT_EQ(gtk_paned_get_position(GTK_PANED(split.inner_paned.get())), 260);
  command(nav, NavCommand::SetContentListVisible{false});
  EXPECT_FALSE(column_shown(split));
  EXPECT_FALSE(split.column_visible);
}

TEST_F(SplitToggle, PagesHearTheirPaneSizesAfterAToggle) {
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 500);
  GRef<GObject> nav = create("qor.nav", qor_core::NavProps{}, 1);
  GRef<GObject> content = page(5, "Page", qor_core::NavPageRole::SectionPage);
  backend_.attach_child(nav.get(), content.get(), 0);
  gtk_window_set_child(GTK_WINDOW(window), widget_of(nav));
  gtk_window_present(GTK_WINDOW(window));
  // Counts the size reports for node 5, the page attached above, and leaves out those for other
  // nodes.
  auto resized = [&] {
    return std::count_if(events_->begin(), events_->end(), [](const auto& e) {
      return e.first == 5 && e.second.kind() == qor_core::EventKind::Resized;
    });
  };
  // The first layout has to be reported before the baseline is taken; otherwise its report could
  // pass for the toggle's.
  ASSERT_TRUE(qor_testing::pump_until([&] { return resized() > 0; }));
  const auto before = resized();
  EXPECT_TRUE(backend_.toggle_split_pane(nav.get()));
  // Hiding the sidebar gives its room to the page, so a further report must follow once the main
  // loop has laid out the window.
  EXPECT_TRUE(qor_testing::pump_until([&] { return resized() > before; }));
  gtk_window_destroy(GTK_WINDOW(window));
}

// A split with its content list beside a section page, in a real window: a section without the
// list shows in the wide pane, and the way back finds the column and the section page as GTK
// left them.
class SplitSections : public StructureTest {
 protected:
  void SetUp() override {
    StructureTest::SetUp();
    // Widths and size reports come from real layout, so this fixture needs a presented window with
    // a fixed default size.
    window_ = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 900, 500);
    qor_core::NavProps props;
    props.content_list_width = 260;
    props.content_list_visible = true;
    nav_ = create("qor.nav", props, 1);
    split_ = &std::get<SplitState>(page_container_of(widget_of(nav_))->state);
    // Both go in with index 0; the role decides the pane. The content list lands in panes[1] and
    // the section page in panes[2].
    backend_.attach_child(nav_.get(), list_.get(), 0);
    backend_.attach_child(nav_.get(), items_.get(), 0);
    gtk_window_set_child(GTK_WINDOW(window_), widget_of(nav_));
    gtk_window_present(GTK_WINDOW(window_));
    // Waits until both have had their first size, so that counts taken later cover only what a
    // test does itself.
    EXPECT_TRUE(qor_testing::pump_until([&] { return resized(5) > 0 && resized(4) > 0; }));
  }
  void TearDown() override { gtk_window_destroy(GTK_WINDOW(window_)); }

  std::ptrdiff_t resized(std::uint64_t node) const {
    return std::count_if(events_->begin(), events_->end(), [node](const auto& e) {
      return e.first == node && e.second.kind() == qor_core::EventKind::Resized;
    });
  }
  GtkWidget* shown_main() const {
    return gtk_stack_get_visible_child(GTK_STACK(split_->main_stack.get()));
  }
  // Lets the window paint some frames, so that widths read afterwards belong to the new layout and
  // not to the one before.
  void settle() const { run_painted_frames(window_); }
  // As the tree switches: the shown page hides, the column follows the next section, which
  // shows.
  void switch_to(const GRef<GObject>& from, bool column, const GRef<GObject>& to) {
    // Hiding comes first because a shown page moves along when the column comes or goes, while a
    // hidden one stays in its pane. With the order reversed, the page being left would be moved
    // and laid out again.
    gtk_widget_set_visible(widget_of(from), FALSE);
    command(nav_, NavCommand::SetContentListVisible{column});
    // A page is attached on its first visit only. Later it still has its parent, and showing it is
    // enough to bring it into the pane on screen.
    if (gtk_widget_get_parent(widget_of(to)) == nullptr) {
      backend_.attach_child(nav_.get(), to.get(), 0);
    } else {
      gtk_widget_set_visible(widget_of(to), TRUE);
    }
    settle();
  }

  GtkWidget* window_ = nullptr;
  GRef<GObject> nav_;
  SplitState* split_ = nullptr;
  // These are built with the fixture object, before SetUp runs, so they are ready when it attaches
  // the first two. welcome_ stays without a parent until a test switches to it.
  GRef<GObject> list_ = page(4, "List", qor_core::NavPageRole::ContentList);
  GRef<GObject> items_ = page(5, "Items");
  GRef<GObject> welcome_ = page(6, "Welcome");
};

TEST_F(SplitSections, ASwitchAwayAndBackKeepsTheColumnAndThePageAsLaidOut) {
  GtkWidget* column = widget_of(split_->panes[1]);
  GtkWidget* items = widget_of(items_);
  settle();
  const int column_width = gtk_widget_get_width(column);
  const int items_width = gtk_widget_get_width(items);
  ASSERT_GT(column_width, 0);
  // Baselines for the end of the test, taken after settling so that no report from the first
  // layout is still to come.
  const auto items_sized = resized(5);
  const auto list_sized = resized(4);

  switch_to(items_, false, welcome_);
  EXPECT_EQ(shown_main(), widget_of(split_->wide_pane));
  // With the column off, a newly attached page goes into wide_pane, which takes the room of both
  // the list and the page pane.
  EXPECT_EQ(gtk_widget_get_parent(widget_of(welcome_)), widget_of(split_->wide_pane));
  EXPECT_EQ(gtk_widget_get_parent(items), widget_of(split_->panes[2])) << "left where it was";
  EXPECT_GT(gtk_widget_get_width(widget_of(welcome_)), items_width) << "the list's room too";

  // Two rounds, because the first return follows the attaching of welcome_, while the second
  // follows a mere showing of it, which takes the other branch in switch_to.
  for (int round = 0; round < 2; ++round) {
    switch_to(welcome_, true, items_);
    EXPECT_EQ(shown_main(), widget_of(split_->inner_paned)) << round;
    EXPECT_EQ(gtk_widget_get_width(column), column_width) << round;
    EXPECT_EQ(gtk_paned_get_position(GTK_PANED(split_->inner_paned.get())), 260) << round;
    EXPECT_EQ(gtk_widget_get_width(items), items_width) << round;
    switch_to(items_, false, welcome_);
  }
  // Neither the list nor the section page was told a new size: nothing to lay out again.
  EXPECT_EQ(resized(5), items_sized);
  EXPECT_EQ(resized(4), list_sized);
}

TEST_F(SplitSections, AHiddenPageComesBackInThePaneShownNow) {
  // Items was hidden while the list showed; its section comes back without the list.
  gtk_widget_set_visible(widget_of(items_), FALSE);
  command(nav_, NavCommand::SetContentListVisible{false});
  // The command left the hidden page in its old pane, which is no longer on screen.
  EXPECT_EQ(gtk_widget_get_parent(widget_of(items_)), widget_of(split_->panes[2]));
  // Being shown is what moves it. Without that step the page would be visible by its own flag
  // inside a pane the stack does not show.
  gtk_widget_set_visible(widget_of(items_), TRUE);
  EXPECT_EQ(gtk_widget_get_parent(widget_of(items_)), widget_of(split_->wide_pane));
  settle();
  EXPECT_GT(gtk_widget_get_width(widget_of(items_)), 0) << "shown, not left in a hidden pane";
  // A shown page follows the list when it comes back.
  command(nav_, NavCommand::SetContentListVisible{true});
  // This time the page is visible when the command runs, so it moves with the column straight
  // away.
  EXPECT_EQ(gtk_widget_get_parent(widget_of(items_)), widget_of(split_->panes[2]));
  EXPECT_EQ(gtk_widget_get_parent(widget_of(list_)), widget_of(split_->panes[1]));
  EXPECT_EQ(shown_main(), widget_of(split_->inner_paned));
}

}  // namespace
}  // namespace qor_toolkit_gtk::page_container_gui_test

namespace qor_toolkit_gtk::page_container_gui_test {
namespace {

// A split that follows the window's width, built stacked as a narrow window shows it: one pane at
// a time as the view's commands bring them forward, and a back button while a pane is above the
// sections.
class StackedSplit : public StructureTest {
 protected:
  void SetUp() override {
    StructureTest::SetUp();
    qor_core::NavProps props;
    props.content_list_width = 260;
    props.content_list_visible = true;
    // With the automatic flag a Stacked container is still a split, only showing one pane at a
    // time; without it the same presentation gives a QorNavView, and std::get below would throw.
    props.automatic = true;
    props.presentation = qor_core::NavPresentation::Stacked;
    nav_ = create("qor.nav", props, 1);
    split_ = &std::get<SplitState>(page_container_of(widget_of(nav_))->state);
  }
  // The panes that show, in their order.
  std::string shown() const {
    const auto visible = [](const GRef<GObject>& widget) {
      return gtk_widget_get_visible(widget_of(widget)) != FALSE;
    };
    std::string out;
    if (visible(split_->panes[0])) out += "sidebar ";
    if (visible(split_->main_stack)) {
      // When the stack shows wide_pane instead of inner_paned, there can be no column, and the
      // pane itself counts as the page. So a split side by side without its list reads "sidebar
      // page".
      const bool inner = gtk_stack_get_visible_child(GTK_STACK(split_->main_stack.get())) ==
                         widget_of(split_->inner_paned);
      if (inner && visible(split_->panes[1])) out += "column ";
      if (!inner || visible(split_->panes[2])) out += "page ";
    }
    // Each name was added with a trailing space; the last one goes, so that results compare with
    // plain strings such as "sidebar column page".
    if (!out.empty()) out.pop_back();
    return out;
  }
  GtkWidget* back() const { return widget_of(split_->back_button); }
  bool back_shown() const { return gtk_widget_get_visible(back()) != FALSE; }

  GRef<GObject> nav_;
  SplitState* split_ = nullptr;
};

TEST_F(StackedSplit, TheViewsCommandsBringOnePaneForwardAtATime) {
  struct Step {
    const char* what;
    NavCommand::Change change;
    const char* shown;
  };
  // The steps run in sequence on one split, each from the state the last one left. Hiding the list
  // for a section gives "sidebar" since no page is pushed yet, and the final return to stacked
  // gives "page" because Welcome is still pushed.
  const Step steps[] = {
      {"the list brought forward", NavCommand::SetContentListShown{true}, "column"},
      {"a page pushed over it", NavCommand::Push{"milk", 0}, "page"},
      {"its title changed", NavCommand::SetTitle{"oat milk"}, "page"},
      {"the page popped", NavCommand::Pop{}, "column"},
      {"the list sent back", NavCommand::SetContentListShown{false}, "sidebar"},
      {"the page of a section without the list", NavCommand::SetContentListVisible{false},
       "sidebar"},
      {"pushed", NavCommand::Push{"Welcome", 0}, "page"},
      {"side by side", NavCommand::SetPresentation{qor_core::NavPresentation::SideBySide},
       "sidebar page"},
      {"the list's section again", NavCommand::SetContentListVisible{true}, "sidebar column page"},
      {"stacked again", NavCommand::SetPresentation{qor_core::NavPresentation::Stacked}, "page"},
  };
  EXPECT_EQ(shown(), "sidebar") << "nothing open yet";
  EXPECT_FALSE(back_shown());
  for (const Step& step : steps) {
    command(nav_, step.change);
    EXPECT_EQ(shown(), step.shown) << step.what;
    // The back button shows exactly when the split is stacked and something other than the sidebar
    // is in front; side by side it is hidden whatever is open.
    EXPECT_EQ(back_shown(), split_->stacked && shown() != "sidebar") << step.what;
  }
}

// Back over the list asks the view to close the page; back from the list goes up to the sections
// (the view hears it too, and may close its section), where picking a section, the open one
// included, brings its list forward again.
TEST_F(StackedSplit, BackGoesUpOneStepAndAPickedSectionComesForward) {
  GtkWidget* sections = gtk_list_box_new();
  gtk_list_box_append(GTK_LIST_BOX(sections), gtk_label_new("Items"));
  // The sidebar gets a real list box, as the last step needs a row inside that pane to activate.
  attach_cell_child(widget_of(split_->panes[0]), sections);
  command(nav_, NavCommand::SetContentListShown{true});
  command(nav_, NavCommand::Push{"milk", 0});
  // Both clicks below are reported with false, unlike the navigation view, whose finished pop is
  // reported with true.
  const Delivered back_event{{1, TreeEvent::NavigationBack{false}}};

  g_signal_emit_by_name(back(), "clicked");
  // Over a page the button only asks. The split stays as it is until the Pop command comes, so a
  // view may refuse to close its page.
  EXPECT_EQ(*events_, back_event);
  EXPECT_EQ(shown(), "page") << "the page goes when the view pops it";
  command(nav_, NavCommand::Pop{});
  EXPECT_EQ(shown(), "column");

  // Cleared so that the second click is compared with a single event again.
  events_->clear();
  g_signal_emit_by_name(back(), "clicked");
  EXPECT_EQ(*events_, back_event);
  // From the list, the split goes up to the sidebar by itself, without waiting for a command.
  EXPECT_EQ(shown(), "sidebar");
  EXPECT_FALSE(back_shown());

  // Activation is used rather than a change of selection, because picking the section that is
  // already open changes no selection and must still bring its list forward.
  g_signal_emit_by_name(sections, "row-activated",
                        gtk_list_box_get_row_at_index(GTK_LIST_BOX(sections), 0));
  EXPECT_EQ(shown(), "column");
  EXPECT_TRUE(back_shown());
}

// Side by side again, the dividers are where the user left them before the split was stacked.
TEST_F(StackedSplit, SideBySideAgainTheDividersAreWhereTheyWere) {
  command(nav_, NavCommand::SetPresentation{qor_core::NavPresentation::SideBySide});
  // Both positions differ from what the split was built with; the inner one is 300 against a
  // configured 260, so the final checks can tell a restored divider from a reset one.
  gtk_paned_set_position(GTK_PANED(split_->outer_paned.get()), 280);
  gtk_paned_set_position(GTK_PANED(split_->inner_paned.get()), 300);
  command(nav_, NavCommand::SetPresentation{qor_core::NavPresentation::Stacked});
  command(nav_, NavCommand::SetContentListShown{true});
  // Moved while stacked, as a pane filling the split moves them: not remembered.
  gtk_paned_set_position(GTK_PANED(split_->outer_paned.get()), 10);
  gtk_paned_set_position(GTK_PANED(split_->inner_paned.get()), 20);
  command(nav_, NavCommand::SetPresentation{qor_core::NavPresentation::SideBySide});
  EXPECT_EQ(shown(), "sidebar column page");
  // The positions set side by side return, 280 and 300, and not the 10 and 20 from the stacked
  // time.
  EXPECT_EQ(gtk_paned_get_position(GTK_PANED(split_->outer_paned.get())), 280);
  EXPECT_EQ(gtk_paned_get_position(GTK_PANED(split_->inner_paned.get())), 300);
}

}  // namespace
}  // namespace qor_toolkit_gtk::page_container_gui_test
