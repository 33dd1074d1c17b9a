// Structural node widgets through the real backend: the four forms of a navigation container,
// navigation pages and menus, covers, splits, inspectors and their panes.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "compat/nav_view.hpp"
#include "layout/layout_records.hpp"
#include "layout/qor_cell.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/missing_renderers.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/update_records.hpp"
#include "qor_testing/gui_environment.hpp"
#include "structure/nav_menu.hpp"
#include "structure/page_container.hpp"
#include "structure/structure_records.hpp"
#include "structure_fixture.hpp"

namespace qor_toolkit_gtk::structural_widgets_gui_test {
namespace {

using qor_core::GRef;
using qor_core::NavPresentation;
using qor_core::NavProps;
using qor_core::TreeEvent;

// Creates structural nodes through the backend and inspects the GTK widgets and shared records
// that result. Navigation containers are reached through their page container, whose kind and
// state tell which form was built; pages, menus, covers, splits and inspectors are checked by
// walking the widget tree or looking up their records. Properties of a foreign type are passed in
// on purpose to pin down the fallbacks. Tests that depend on real sizes show a window and run the
// main loop until the layout has settled, while size requests and creation-time positions are read
// without one.
NavProps presentation(NavPresentation style, std::optional<double> width = std::nullopt) {
  NavProps props;
  props.presentation = style;
  props.content_list_width = width;
  return props;
}

// Reads the requested minimum, not the allocated width, so it works on widgets that were never
// shown. The result is -1 when no width was requested.
int width_request(GtkWidget* widget) {
  int width = 0, height = 0;
  gtk_widget_get_size_request(widget, &width, &height);
  return width;
}

using StructuralWidgets = StructureTest;

TEST_F(StructuralWidgets, NavigationContainerFormFollowsTheStyle) {
  struct Case {
    NavPresentation style;
    std::uint8_t kind;  // of the page container
  };
  for (const Case c : {Case{NavPresentation::Tabs, 2}, Case{NavPresentation::MediumTabs, 2},
                       Case{NavPresentation::Stacked, 3}, Case{NavPresentation::SideBySide, 1}}) {
    GRef<GObject> nav = create("qor.nav", presentation(c.style), 1);
    std::shared_ptr<PageContainer> container = page_container_of(widget_of(nav));
    ASSERT_TRUE(container) << static_cast<int>(c.style);
    EXPECT_EQ(container->kind(), c.kind) << static_cast<int>(c.style);
    if (c.kind == 2) {
      // In the tab form the switcher comes first inside the container, above or before the pages
      // in child order.
      GtkWidget* switcher = gtk_widget_get_first_child(widget_of(nav));
      EXPECT_TRUE(ADW_IS_VIEW_SWITCHER(switcher)) << static_cast<int>(c.style);
      EXPECT_EQ(adw_view_switcher_get_policy(ADW_VIEW_SWITCHER(switcher)),
                ADW_VIEW_SWITCHER_POLICY_WIDE);
    }
    // Checked for each style, so the other forms must not be taken for a navigation view either.
    EXPECT_EQ(is_qor_nav_view(widget_of(nav)), c.kind == 3) << static_cast<int>(c.style);
  }
  NavProps tabs;
  tabs.presentation = NavPresentation::Stacked;
  // A tab bar of its own takes precedence over the presentation: the kind is 0 although the style
  // is Stacked, which alone gives 3.
  tabs.tab_bar = qor_core::NavTabBar{};
  EXPECT_EQ(page_container_of(widget_of(create("qor.nav", tabs, 1)))->kind(), 0);
  // Foreign props are a three-pane split, without a warning.
  EXPECT_EQ(page_container_of(widget_of(create("qor.nav", qor_core::LabelProps{}, 1)))->kind(), 1);
}

// The container records hold nothing that keeps the container's own widget alive.
TEST_F(StructuralWidgets, NavigationContainersAreReleasedWithTheirLastReference) {
  for (NavPresentation style :
       {NavPresentation::SideBySide, NavPresentation::Stacked, NavPresentation::Tabs}) {
    GRef<GObject> nav = create("qor.nav", presentation(style), 1);
    GRef<GObject> child = page(2, "Page", qor_core::NavPageRole::SectionPage, 1);
    // A page is attached so that the records also hold an entry for a child, which is where a
    // reference back to the container could hide.
    backend_.attach_child(nav.get(), child.get(), 0);
    GWeakRef weak;
    // A weak reference does not keep the object alive and reads as null once it is gone. It has to
    // be set up before the last reference is dropped.
    g_weak_ref_init(&weak, nav.get());
    nav.reset();
    EXPECT_EQ(g_weak_ref_get(&weak), nullptr) << static_cast<int>(style);
    // GObject tracks a weak reference by its address, so it must be cleared before the local
    // variable goes out of scope.
    g_weak_ref_clear(&weak);
  }
}

TEST_F(StructuralWidgets, ThreePaneSplitColumnFollowsTheWidth) {
  struct Case {
    std::optional<double> width;
    bool column_visible;
    int column_request;
    bool column_shown;
    int inner_position;
  };
  // The width sets the inner divider, with 300 as the default, while the column requests at most
  // 220: 500 gives a divider at 500 and a request of 220, and 180 gives 180 for both. The column
  // is shown if it has a width and is marked visible, so the first case stays hidden in spite of
  // its flag.
  for (const Case c : {Case{std::nullopt, true, 220, false, 300}, Case{500, true, 220, true, 500},
                       Case{180, true, 180, true, 180}, Case{180, false, 180, false, 180}}) {
    NavProps props = presentation(NavPresentation::SideBySide, c.width);
    props.content_list_visible = c.column_visible;
    GRef<GObject> nav = create("qor.nav", props, 1);
    // `std::get` throws if the container holds another form's state, so this also confirms that a
    // split was built.
    auto& split = std::get<SplitState>(page_container_of(widget_of(nav))->state);
    GtkWidget* column = widget_of(split.panes[1]);
    EXPECT_EQ(width_request(column), c.column_request);
    EXPECT_EQ(gtk_widget_get_visible(column) != FALSE, c.column_shown);
    EXPECT_EQ(gtk_paned_get_position(GTK_PANED(split.inner_paned.get())), c.inner_position);
    // The sidebar's divider and the minimum widths of sidebar and content do not depend on the
    // content list.
    EXPECT_EQ(gtk_paned_get_position(GTK_PANED(split.outer_paned.get())), 240);
    EXPECT_EQ(width_request(widget_of(split.panes[0])), 160);
    EXPECT_TRUE(gtk_widget_has_css_class(widget_of(split.panes[0]), "sidebar-pane"));
    EXPECT_EQ(width_request(widget_of(split.panes[2])), 200);
  }
}

// A window narrowed so far that the panes give way, then widened again, shows the panes at the
// widths they had before.
TEST_F(StructuralWidgets, ThreePaneDividersComeBackWhenTheWindowWidens) {
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 400);
  GRef<GObject> nav =
      create("qor.nav", presentation(qor_core::NavPresentation::SideBySide, 240.0), 1);
  auto& split = std::get<SplitState>(page_container_of(widget_of(nav))->state);
  GtkPaned* outer = GTK_PANED(split.outer_paned.get());
  GtkPaned* inner = GTK_PANED(split.inner_paned.get());
  gtk_window_set_child(GTK_WINDOW(window), widget_of(nav));
  gtk_window_present(GTK_WINDOW(window));
  // Resizes the window that is already open and waits until the container has really been given
  // the width. The extra 50 ms let follow-up work, such as moving the dividers back, finish before
  // positions are read.
  const auto settle_at = [&](int width) {
    gtk_window_set_default_size(GTK_WINDOW(window), width, 400);
    EXPECT_TRUE(
        qor_testing::pump_until([&] { return gtk_widget_get_width(widget_of(nav)) == width; }));
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  };
  settle_at(1000);
  EXPECT_EQ(gtk_paned_get_position(outer), 240);
  EXPECT_EQ(gtk_paned_get_position(inner), 240);
  // Two panes of 240 and the content's minimum of 200 need 680, which does not fit into 620. The
  // minimums of 160, 220 and 200 add up to 580 and do fit, so a pane can give way without going
  // below its request.
  settle_at(620);
  EXPECT_LT(gtk_paned_get_position(outer), 240) << "the sidebar gives way";
  settle_at(1000);
  // The narrow layout must not be remembered as the new wish: the dividers return to 240 and do
  // not stay where the squeeze left them.
  EXPECT_EQ(gtk_paned_get_position(outer), 240);
  EXPECT_EQ(gtk_paned_get_position(inner), 240);
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(StructuralWidgets, SplitPagesGoToTheirRolesPane) {
  GRef<GObject> nav = create("qor.nav", presentation(NavPresentation::SideBySide, 300), 1);
  auto& split = std::get<SplitState>(page_container_of(widget_of(nav))->state);
  GRef<GObject> sidebar = page(2, "Sidebar", qor_core::NavPageRole::Sidebar);
  GRef<GObject> column = page(3, "List", qor_core::NavPageRole::ContentList);
  GRef<GObject> content = page(4, "Page", qor_core::NavPageRole::SectionPage);
  GRef<GObject> plain = create("qor.container", qor_core::ContainerProps{}, 5);
  // All four children are attached at index 0, so the pane can come from the role alone. The plain
  // container has no role and joins the content pane.
  for (const GRef<GObject>* child : {&sidebar, &column, &content, &plain}) {
    backend_.attach_child(nav.get(), child->get(), 0);
  }
  EXPECT_EQ(gtk_widget_get_parent(widget_of(sidebar)), widget_of(split.panes[0]));
  EXPECT_EQ(gtk_widget_get_parent(widget_of(column)), widget_of(split.panes[1]));
  EXPECT_EQ(gtk_widget_get_parent(widget_of(content)), widget_of(split.panes[2]));
  EXPECT_EQ(gtk_widget_get_parent(widget_of(plain)), widget_of(split.panes[2]));
  backend_.detach_child(nav.get(), content.get());
  EXPECT_EQ(gtk_widget_get_parent(widget_of(content)), nullptr);
  // Four children went in and one came out. The plain container counts as a page too, and
  // detaching removes the record as well as the widget's parent.
  EXPECT_EQ(page_container_of(widget_of(nav))->pages.size(), 3u);
}

TEST_F(StructuralWidgets, NavigationPageIsRecordedAndNeverMoved) {
  GRef<GObject> titled = page(7, "Inbox", qor_core::NavPageRole::ContentList, 2);
  // The record is found by the page's widget and holds its node number and properties.
  auto record = structure_records().nav_pages.lookup(titled.get());
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)->node, 7u);
  EXPECT_EQ((*record)->props.role, qor_core::NavPageRole::ContentList);
  EXPECT_EQ(page_title_of(widget_of(titled)), "Inbox");
  // Pages are listed as exempt from placement, so the layout leaves their position to the
  // container.
  EXPECT_TRUE(layout_records().placement_exempt.contains(titled.get()));
  // Foreign properties still give a recorded page, with the title "Qor" and the role of a section
  // page.
  GRef<GObject> foreign = create("qor.nav_page", qor_core::LabelProps{}, 8);
  EXPECT_EQ(page_title_of(widget_of(foreign)), "Qor");
  EXPECT_EQ((*structure_records().nav_pages.lookup(foreign.get()))->props.role,
            qor_core::NavPageRole::SectionPage);
  // Unmounting must remove the record even though the test still holds the widget; a leftover
  // entry would be keyed by a pointer that may later belong to another object.
  backend_.unmount_node(titled);
  EXPECT_FALSE(structure_records().nav_pages.contains(titled.get()));
}

// Helpers for navigation menus, whose node widget is a scrolled window around a list box. The
// tests select rows on the inner list and watch which selections come out as events.
class NavMenu : public StructureTest {
 protected:
  // A list box does not scroll by itself, so GTK puts a viewport between it and the scrolled
  // window. Both layers have to be unwrapped to reach the rows.
  GtkListBox* list_of(const GRef<GObject>& menu) {
    return GTK_LIST_BOX(gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(menu.get())) != nullptr
                            ? gtk_viewport_get_child(GTK_VIEWPORT(
                                  gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(menu.get()))))
                            : nullptr);
  }
  // Selecting a row from code raises the list's selection signal just as a pointer would, so to
  // the backend this looks like the user's choice.
  void click(GtkListBox* list, int index) {
    gtk_list_box_select_row(list, gtk_list_box_get_row_at_index(list, index));
  }
  qor_core::NavMenuProps three_rows(std::optional<std::uint64_t> selected) {
    qor_core::NavMenuProps props;
    props.selected = selected;
    props.rows = {{"Welcome"}, {"Items"}, {"Settings"}};
    return props;
  }
};

TEST_F(NavMenu, ReportsOnlyTheUsersChoiceOfAnotherRow) {
  GRef<GObject> menu = create("qor.nav_menu", three_rows(1), 4);
  GtkListBox* list = list_of(menu);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(gtk_list_box_get_selected_row(list), gtk_list_box_get_row_at_index(list, 1));
  // The row selected at creation was chosen by the properties and not by the user, so it is not
  // reported.
  EXPECT_TRUE(events_->empty());

  click(list, 2);
  EXPECT_EQ(*events_, (Delivered{{4, TreeEvent::Selected{2}}}));
  // Neither choosing the same row again nor clearing the selection is reported. The last click is
  // a real change for GTK, yet the menu still remembers 2 as the chosen row, so the count stays at
  // 1.
  click(list, 2);
  gtk_list_box_unselect_all(list);
  click(list, 2);
  EXPECT_EQ(events_->size(), 1u);
}

TEST_F(NavMenu, SelectionByUpdateIsQuiet) {
  GRef<GObject> menu = create("qor.nav_menu", three_rows(std::nullopt), 4);
  GtkListBox* list = list_of(menu);
  EXPECT_EQ(gtk_list_box_get_selected_row(list), nullptr);
  // An update selects through the same list, so the selection signal has to be kept from turning
  // into an event.
  backend_.update_node_widgets(menu.get(), qor_core::NativeKind::NavMenu, "qor.nav_menu",
                               qor_core::NavMenuUpdate{qor_core::NavMenuUpdate::Select{0}},
                               nullptr);
  EXPECT_EQ(gtk_list_box_get_selected_row(list), gtk_list_box_get_row_at_index(list, 0));
  // The row the core chose counts as chosen.
  click(list, 0);
  // There are three rows, so 9 matches none. The selection is cleared rather than left on the old
  // row, and that is quiet too.
  backend_.update_node_widgets(menu.get(), qor_core::NativeKind::NavMenu, "qor.nav_menu",
                               qor_core::NavMenuUpdate{qor_core::NavMenuUpdate::Select{9}},
                               nullptr);
  EXPECT_EQ(gtk_list_box_get_selected_row(list), nullptr);
  EXPECT_TRUE(events_->empty());
}

TEST_F(NavMenu, DecoratedRowsAreBoxesAndPlainRowsLabels) {
  qor_core::NavMenuProps props;
  // The fields after the title are, in order, a leading icon, a badge, a trailing icon and a
  // heading above the row. A title alone is enough for a simple label.
  props.rows = {{"Plain"},
                {"Count", std::nullopt, std::string("3")},
                {"Icons", std::string("folder-symbolic"), std::nullopt,
                 std::string("emblem-ok-symbolic"), std::string("Library")}};
  GRef<GObject> menu = create("qor.nav_menu", props, 4);
  GtkListBox* list = list_of(menu);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(list), "navigation-sidebar"));
  auto content = [&](int i) {
    return gtk_list_box_row_get_child(gtk_list_box_get_row_at_index(list, i));
  };
  EXPECT_TRUE(GTK_IS_LABEL(content(0)));
  ASSERT_TRUE(GTK_IS_BOX(content(1)));
  GtkWidget* badge = gtk_widget_get_last_child(content(1));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(badge)), "3");
  EXPECT_TRUE(gtk_widget_has_css_class(badge, "numeric"));
  ASSERT_TRUE(GTK_IS_BOX(content(2)));
  EXPECT_TRUE(GTK_IS_IMAGE(gtk_widget_get_first_child(content(2))));
  EXPECT_TRUE(GTK_IS_IMAGE(gtk_widget_get_last_child(content(2))));
  GtkListBoxRow* headed = gtk_list_box_get_row_at_index(list, 2);
  // Headers are made by the list's header function. The list is not shown in a window here, so the
  // function is run explicitly before a header is read.
  gtk_list_box_invalidate_headers(list);
  GtkWidget* header = gtk_list_box_row_get_header(headed);
  ASSERT_NE(header, nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(header)), "Library");
  // A row without a heading text must have no header widget at all, not an empty one.
  EXPECT_EQ(gtk_list_box_row_get_header(gtk_list_box_get_row_at_index(list, 0)), nullptr);
}

TEST_F(NavMenu, ForeignPropsGiveThePlaceholder) {
  GRef<GObject> menu = create("qor.nav_menu", qor_core::LabelProps{}, 4);
  // The usual scrolled window is missing in this case, so `list_of` must not be used on the
  // result.
  EXPECT_TRUE(GTK_IS_LABEL(menu.get()));
}

TEST_F(StructuralWidgets, CoverIsHiddenAndJoinsItsSet) {
  struct Case {
    qor_core::CoverProps props;
    bool sheet;
    bool dismissable;
  };
  // The first flag decides whether the cover joins the sheets. Among the covers that are not
  // sheets, either of the other two flags is enough for the Escape record, and with none set there
  // is no record.
  for (const Case& c :
       {Case{{true, true, true}, true, false}, Case{{false, true, false}, false, true},
        Case{{false, false, true}, false, true}, Case{{false, false, false}, false, false}}) {
    GRef<GObject> cover = create("qor.cover", c.props, 9);
    EXPECT_TRUE(GTK_IS_FIXED(cover.get()));
    // A cover starts hidden whatever its flags are, so creating one does not show it.
    EXPECT_FALSE(gtk_widget_get_visible(widget_of(cover)));
    // Where the cover's placement and its events look it up.
    EXPECT_EQ(layout_records().cover_nodes.lookup(cover.get()), std::optional<std::uint64_t>(9));
    EXPECT_EQ(layout_records().sheet_covers.contains(cover.get()), c.sheet);
    EXPECT_EQ(structure_records().escape_dismissable.lookup(widget_of(cover)).has_value(),
              c.dismissable);
  }
  GRef<GObject> foreign = create("qor.cover", qor_core::LabelProps{}, 9);
  EXPECT_TRUE(GTK_IS_FIXED(foreign.get()));
  // Unlike the navigation container, a cover with foreign properties is noted as a missing
  // renderer, although a usable empty widget is still returned.
  const auto missing = qor_core::missing_renderer_kinds();
  EXPECT_NE(std::find(missing.begin(), missing.end(), "qor.cover"), missing.end());
}

// The node's own widget is an outer wrapper, and the GtkPaned is its first child. Signals,
// positions and slots belong to that inner widget.
GtkPaned* paned_in(const GRef<GObject>& outer) {
  return GTK_PANED(gtk_widget_get_first_child(widget_of(outer)));
}

TEST_F(StructuralWidgets, InspectorPanelSizeSideAndVisibility) {
  // With foreign properties the panel falls back to the trailing side, a width of 160 and hidden.
  GRef<GObject> plain = create("qor.inspector", qor_core::LabelProps{}, 1);
  GtkPaned* paned = paned_in(plain);
  GtkWidget* panel = gtk_paned_get_end_child(paned);
  EXPECT_EQ(width_request(panel), 160);
  EXPECT_FALSE(gtk_widget_get_visible(panel));

  GRef<GObject> leading = create("qor.inspector", qor_core::InspectorProps{100, true, true}, 1);
  GtkPaned* leading_paned = paned_in(leading);
  GtkWidget* leading_panel = gtk_paned_get_start_child(leading_paned);
  EXPECT_EQ(width_request(leading_panel), 100);
  EXPECT_TRUE(gtk_widget_get_visible(leading_panel));
  // For a leading panel the divider position equals the panel's width, so it can be set at
  // creation, before the total width is known.
  EXPECT_EQ(gtk_paned_get_position(leading_paned), 100);

  // Panes find their slot by role: 0 content, 1 panel.
  GRef<GObject> content_pane =
      create("qor.inspector_pane", qor_core::InspectorPaneProps{qor_core::PaneRole::First}, 2);
  GRef<GObject> panel_pane =
      create("qor.inspector_pane", qor_core::InspectorPaneProps{qor_core::PaneRole::Second}, 3);
  // The panel is attached first and at index 0, the reverse of the slot numbers, so a slot picked
  // by index would fail here.
  backend_.attach_child(plain.get(), panel_pane.get(), 0);
  backend_.attach_child(plain.get(), content_pane.get(), 1);
  EXPECT_EQ(gtk_widget_get_parent(widget_of(panel_pane)), panel);
  EXPECT_EQ(gtk_widget_get_parent(widget_of(content_pane)), gtk_paned_get_start_child(paned));
  backend_.detach_child(plain.get(), panel_pane.get());
  backend_.detach_child(plain.get(), content_pane.get());
}

TEST_F(StructuralWidgets, SplitPanesHearTheirSlotsSizeOnce) {
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 401, 300);
  GRef<GObject> split =
      create("qor.split", qor_core::SplitProps{0.25, 0, qor_core::Orientation::Horizontal}, 1);
  GRef<GObject> first =
      create("qor.split_pane", qor_core::SplitPaneProps{qor_core::PaneRole::First}, 2);
  GRef<GObject> second =
      create("qor.split_pane", qor_core::SplitPaneProps{qor_core::PaneRole::Second}, 3);
  // Attached in reverse on purpose: the pane's role and not the order puts it on its side.
  backend_.attach_child(split.get(), second.get(), 0);
  backend_.attach_child(split.get(), first.get(), 1);
  gtk_window_set_child(GTK_WINDOW(window), widget_of(split));
  gtk_window_present(GTK_WINDOW(window));
  // Collects the sizes one node has heard, in order of arrival. The kind is checked first, so the
  // typed access that follows cannot give null.
  auto sizes_of = [&](std::uint64_t node) {
    std::vector<TreeEvent::Resized> sizes;
    for (const auto& [to, event] : *events_) {
      if (to == node && event.kind() == qor_core::EventKind::Resized)
        sizes.push_back(*event.get_if<TreeEvent::Resized>());
    }
    return sizes;
  };
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return !sizes_of(2).empty() && !sizes_of(3).empty(); }));
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  // The last size counts, since earlier ones may come from before the divider was placed. Of 401
  // pixels one is the divider, and the other 400 split at 0.25 into 100 and 300.
  EXPECT_EQ(sizes_of(2).back().width, 100);
  EXPECT_EQ(sizes_of(3).back().width, 300);
  EXPECT_EQ(sizes_of(2).back().height, 300);
  const std::size_t seen = events_->size();
  // A new allocation with unchanged sizes must not be reported again, so the number of events
  // stays as it was.
  gtk_widget_queue_allocate(widget_of(split));
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(events_->size(), seen);
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(StructuralWidgets, SplitClampsItsFractionAndPlacesTheDividerOnce) {
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 401, 300);
  struct Case {
    double fraction;
    int position;  // (401 - 1) * fraction
  };
  // The fraction is limited to the range from 0 to 1 before use: 1.7 acts as 1 and gives 400, -0.2
  // acts as 0, and 0.25 gives 100.
  for (const Case c : {Case{1.7, 400}, Case{-0.2, 0}, Case{0.25, 100}}) {
    GRef<GObject> split = create(
        "qor.split", qor_core::SplitProps{c.fraction, 0, qor_core::Orientation::Horizontal}, 1);
    gtk_window_set_child(GTK_WINDOW(window), widget_of(split));
    gtk_window_present(GTK_WINDOW(window));
    GtkPaned* paned = paned_in(split);
    ASSERT_TRUE(
        qor_testing::pump_until([&] { return gtk_widget_get_width(widget_of(split)) > 0; }));
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(gtk_paned_get_position(paned), c.position) << c.fraction;
    // Only the user's moves are reported.
    EXPECT_TRUE(events_->empty()) << c.fraction;
    // Once the first placement is done, a position set from outside the backend counts as the
    // user's move and is reported in pixels, not as a fraction.
    gtk_paned_set_position(paned, 150);
    EXPECT_EQ(*events_, (Delivered{{1, TreeEvent::ValueChanged{150}}})) << c.fraction;
    events_->clear();
    // The split is taken out while the window lives on, so the next case starts with a fresh split
    // and its own first placement.
    gtk_window_set_child(GTK_WINDOW(window), nullptr);
  }
  gtk_window_destroy(GTK_WINDOW(window));

  GRef<GObject> vertical =
      create("qor.split", qor_core::SplitProps{0.5, 30.5, qor_core::Orientation::Vertical}, 1);
  GtkWidget* first = gtk_paned_get_start_child(paned_in(vertical));
  int w = 0, h = 0;
  gtk_widget_get_size_request(first, &w, &h);
  EXPECT_EQ(w, -1);
  // 30.5 is rounded up to 31. In a vertical split the minimum applies to the height, and the width
  // stays without a request. No window is needed, because the request is set at creation.
  EXPECT_EQ(h, 31);
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(paned_in(vertical))),
            GTK_ORIENTATION_VERTICAL);
}

}  // namespace
}  // namespace qor_toolkit_gtk::structural_widgets_gui_test
