// The navigation menu's content updates and row context menus, Escape in a navigation view, and
// the three-pane split hiding its sidebar when it gets narrow.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "compat/nav_view.hpp"
#include "icon_theme_fixture.hpp"
#include "menus/menu_model.hpp"
#include "qor/expected.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/update_records.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"
#include "qor_testing/widget_controllers.hpp"
#include "structure/nav_menu.hpp"
#include "structure/page_container.hpp"
#include "structure/structure_records.hpp"
#include "structure_fixture.hpp"
#include "vector/svg_paintable.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk::nav_menu_content_gui_test {
namespace {

using qor_core::GRef;
using qor_core::NavMenuProps;
using qor_core::NavMenuRow;
using qor_core::NavMenuUpdate;
using qor_core::TreeEvent;
// The node id menu() creates its menu with. The backend's events arrive in events_ paired with an
// id, so expectations on the menu's own events name this one.
constexpr std::uint64_t kMenu = 4;

// The id comes back twice: as the command in MenuActivated and inside the action name, where 5
// gives qormenu.a5.
qor_core::MenuItem action(std::uint64_t id, std::string label) {
  qor_core::menu::Action entry;
  entry.command = id;
  entry.label = std::move(label);
  return {entry};
}

// Creates menus and updates them through the backend, then reads the outcome from the live GTK
// widgets. The helpers rely on the widget nesting the menu builds, so a change of that nesting has
// to be followed here.
class NavMenuContent : public StructureTest {
 protected:
  GRef<GObject> menu(NavMenuProps props) { return create("qor.nav_menu", std::move(props), kMenu); }
  // A list box cannot scroll by itself, so a viewport sits between it and the scrolled window; the
  // list is that viewport's first child.
  static GtkListBox* list_of(const GRef<GObject>& menu) {
    return GTK_LIST_BOX(
        gtk_widget_get_first_child(gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(menu.get()))));
  }
  // The number of rows found so far serves as the next index, and GTK answers null past the last
  // row, which ends the loop. The pointers are borrowed: after an update that rebuilds the rows,
  // old ones may be compared but not used.
  static std::vector<GtkWidget*> rows_of(const GRef<GObject>& menu) {
    std::vector<GtkWidget*> rows;
    while (GtkListBoxRow* row =
               gtk_list_box_get_row_at_index(list_of(menu), static_cast<int>(rows.size()))) {
      rows.push_back(GTK_WIDGET(row));
    }
    return rows;
  }
  // A row holds either a bare label or a box. In a box the first label is the title, since an icon
  // is skipped and the badge comes after it; a row with no label gives an empty string.
  static std::string text_of(GtkWidget* row) {
    GtkWidget* content = gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row));
    if (GTK_IS_BOX(content)) {
      for (GtkWidget* child = gtk_widget_get_first_child(content); child != nullptr;
           child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_LABEL(child)) return gtk_label_get_text(GTK_LABEL(child));
      }
    }
    return GTK_IS_LABEL(content) ? gtk_label_get_text(GTK_LABEL(content)) : "";
  }
  // Sends the rows without naming which of them changed, so the menu has to work that out for
  // itself. Tests of the named form build the update by hand.
  void content(const GRef<GObject>& menu, NavMenuProps props) {
    backend_.update_node_widgets(menu.get(), qor_core::NativeKind::NavMenu, "qor.nav_menu",
                                 NavMenuUpdate{NavMenuUpdate::Content{std::move(props)}}, nullptr);
  }
  // Fills in the rows and the selection alone; a test that needs keys, titles or flags sets them
  // on the result. No selected value means no row is chosen.
  static NavMenuProps rows(std::vector<NavMenuRow> rows, std::optional<std::uint64_t> selected) {
    NavMenuProps props;
    props.rows = std::move(rows);
    props.selected = selected;
    return props;
  }
};

TEST_F(NavMenuContent, RowsOfTheSameShapeChangeInPlaceAndTheSelectionIsQuiet) {
  // The two rows differ in shape, one plain and one with a badge, but the update keeps the shape
  // at each index, which is what lets both stay.
  const GRef<GObject> nav_menu = menu(rows({{"A"}, {"B", std::nullopt, std::string("1")}}, 0));
  const std::vector<GtkWidget*> before = rows_of(nav_menu);
  content(nav_menu, rows({{"A2"}, {"B2", std::nullopt, std::string("7")}}, 1));
  // Equal pointers show that the row widgets were kept rather than replaced by new ones that look
  // the same.
  EXPECT_EQ(rows_of(nav_menu), before);
  EXPECT_EQ(text_of(before[0]), "A2");
  EXPECT_EQ(text_of(before[1]), "B2");
  GtkListBox* list = list_of(nav_menu);
  EXPECT_EQ(GTK_WIDGET(gtk_list_box_get_selected_row(list)), before[1]);
  // The update moved the selection from row 0 to row 1, yet nothing is delivered: a selection set
  // by the application must not come back to it as the user's choice.
  EXPECT_TRUE(events_->empty());

  // The row the update selected counts as chosen; another one is the user's.
  gtk_list_box_select_row(list, GTK_LIST_BOX_ROW(before[1]));
  // The one expected event is for row 0. Selecting row 1 just before adds nothing, because the
  // update had already made it the chosen row.
  gtk_list_box_select_row(list, GTK_LIST_BOX_ROW(before[0]));
  EXPECT_EQ(*events_, (Delivered{{kMenu, TreeEvent::Selected{0}}}));
}

// A row's icon is the application's own asset, found as every icon named by an application is,
// drawn in the row's tint; a name that is neither an asset nor a theme icon shows no picture, not
// the theme's missing-image one.
TEST_F(NavMenuContent, RowIconsAreTheApplicationsAssetsOrNothing) {
  const qor_testing::TempDir images;
  std::ofstream(images.path() / "tab_home.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect x='2' y='2' "
         "width='12' height='12'/></svg>";
  settle_icon_theme();
  qor_testing::ScopedEnv env;
  // The second variable is unset so that a value from the surrounding environment cannot take part
  // in the lookup. The scope object is declared after the directory and is therefore destroyed
  // before it.
  env.set("QOR_IMAGE_ROOT", images.path().string()).unset("QOR_VECTOR_SVG_ROOT");
  NavMenuRow home{"Home", std::string("tab_home")};
  home.leading_tint = qor_core::Rgba{1, 0, 0, 1};
  const GRef<GObject> nav_menu =
      menu(rows({home, {"Lost", std::string("no-such-icon-of-anyone")}}, 0));
  const std::vector<GtkWidget*> shown = rows_of(nav_menu);
  ASSERT_EQ(shown.size(), 2u);
  // The icon stands first in the row's box, in front of the title.
  GtkWidget* first =
      gtk_widget_get_first_child(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(shown[0])));
  ASSERT_TRUE(GTK_IS_IMAGE(first));
  GdkPaintable* drawn = gtk_image_get_paintable(GTK_IMAGE(first));
  // Checked before the tint is read, as svg_tint is meant for this kind of paintable.
  ASSERT_TRUE(is_qor_svg_paintable(drawn));
  EXPECT_EQ(svg_tint(drawn), (qor_core::Rgba{1, 0, 0, 1}));
  // The row still has a box although its icon was not found. With no image put in, the label moves
  // up to be the box's first child.
  GtkWidget* lost =
      gtk_widget_get_first_child(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(shown[1])));
  EXPECT_TRUE(GTK_IS_LABEL(lost)) << "no picture before the label";
  EXPECT_EQ(text_of(shown[1]), "Lost");
  settle_icon_theme();
}

// One changed badge touches its row alone: the other rows keep their very widgets, and the
// changed row keeps its own, showing the new count.
TEST_F(NavMenuContent, AChangedRowsListRefillsOnlyTheRowsItNames) {
  // Makes a row with a title and a badge but no icon, so the first child of its box is the title
  // label and the last is the badge.
  const auto badged = [](std::string label, std::string badge) {
    return NavMenuRow{std::move(label), std::nullopt, std::move(badge)};
  };
  const GRef<GObject> nav_menu = menu(rows({badged("A", "1"), badged("B", "2")}, 0));
  const std::vector<GtkWidget*> before = rows_of(nav_menu);
  // Goes through the rows taken before the update, so it is of use after it just because the
  // update keeps those rows.
  auto first_child = [&](std::size_t i) {
    return gtk_widget_get_first_child(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(before[i])));
  };
  GtkWidget* untouched = first_child(0);
  GtkWidget* touched = first_child(1);
  // Held, so a new label cannot take its address.
  const GRef<GObject> held = GRef<GObject>::retain(G_OBJECT(touched));
  // The update still carries the full new rows; the extra list holds the indexes that differ, here
  // 1, as B went from 2 to 3 and A stayed the same.
  backend_.update_node_widgets(
      nav_menu.get(), qor_core::NativeKind::NavMenu, "qor.nav_menu",
      NavMenuUpdate{NavMenuUpdate::Content{rows({badged("A", "1"), badged("B", "3")}, 0),
                                           std::vector<std::uint64_t>{1}}},
      nullptr);
  EXPECT_EQ(rows_of(nav_menu), before);
  EXPECT_EQ(first_child(0), untouched) << "the unchanged row is left alone";
  EXPECT_EQ(first_child(1), touched) << "a new count is patched into the row's own widgets";
  GtkWidget* badge =
      gtk_widget_get_last_child(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(before[1])));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(badge)), "3");

  // A list that does not match what the menu shows falls back to the whole refresh.
  backend_.update_node_widgets(
      nav_menu.get(), qor_core::NativeKind::NavMenu, "qor.nav_menu",
      NavMenuUpdate{NavMenuUpdate::Content{rows({badged("A", "9"), badged("B", "3")}, 0),
                                           std::vector<std::uint64_t>{}}},
      nullptr);
  // Row 0 went from 1 to 9 while the list of changed rows was empty. The new count has to show all
  // the same, or a wrong list would leave old text on screen.
  badge = gtk_widget_get_last_child(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(before[0])));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(badge)), "9");
}

// A row whose title or count alone changes keeps its widgets; a change of icon, tint or of the
// badge's presence fills it anew. Either way it shows the new row.
TEST_F(NavMenuContent, ARowKeepsItsWidgetsWhenOnlyItsTextsChange) {
  const qor_testing::TempDir images;
  for (const char* name : {"tab_one.svg", "tab_two.svg"}) {
    std::ofstream(images.path() / name)
        << "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect x='2' y='2' "
           "width='12' height='12'/></svg>";
  }
  settle_icon_theme();
  qor_testing::ScopedEnv env;
  env.set("QOR_IMAGE_ROOT", images.path().string()).unset("QOR_VECTOR_SVG_ROOT");
  // The starting row has an icon, a title and a count, so that each case can alter one field and
  // leave the rest equal.
  const NavMenuRow base{"Items", std::string("tab_one"), std::string("4")};
  const auto changed = [&](auto change) {
    NavMenuRow row = base;
    change(row);
    return row;
  };
  struct Case {
    std::string_view what;
    NavMenuRow next;
    bool kept;
  };
  // The last value tells whether the row's inner widgets should survive. New text can be written
  // into existing labels, but another picture, another tint or a missing badge needs a refill.
  const Case cases[] = {
      {"count", changed([](NavMenuRow& r) { r.badge = "5"; }), true},
      {"title", changed([](NavMenuRow& r) { r.label = "Things"; }), true},
      {"icon", changed([](NavMenuRow& r) { r.leading_icon = "tab_two"; }), false},
      {"tint", changed([](NavMenuRow& r) {
         r.leading_tint = qor_core::Rgba{1, 0, 0, 1};
       }),
       false},
      {"no count", changed([](NavMenuRow& r) { r.badge.reset(); }), false},
  };
  // Collects the texts of the box's labels in order, title before count, and passes over the icon.
  const auto labels = [](GtkWidget* row) {
    std::vector<std::string> out;
    for (GtkWidget* child =
             gtk_widget_get_first_child(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row)));
         child != nullptr; child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_LABEL(child)) out.emplace_back(gtk_label_get_text(GTK_LABEL(child)));
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new menu for each case, so that no case starts from widgets an earlier one has changed.
    // The second row stays the same throughout.
    const GRef<GObject> nav_menu = menu(rows({base, {"Welcome"}}, 0));
    GtkWidget* const row = rows_of(nav_menu)[0];
    // The icon stands for the row's inner widgets: if the first child is still this pointer after
    // an update, the row was patched, otherwise it was filled anew.
    GtkWidget* const icon =
        gtk_widget_get_first_child(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row)));
    ASSERT_TRUE(GTK_IS_IMAGE(icon));
    // Held, so a new picture cannot take its address.
    const GRef<GObject> held = GRef<GObject>::retain(G_OBJECT(icon));
    // Both ways of sending the change have to lead to the same result, so the second pass repeats
    // the first without the list of indexes.
    for (const bool named : {true, false}) {
      // Named as the changed row, then as a whole new list.
      if (named) {
        backend_.update_node_widgets(
            nav_menu.get(), qor_core::NativeKind::NavMenu, "qor.nav_menu",
            NavMenuUpdate{NavMenuUpdate::Content{rows({c.next, {"Welcome"}}, 0),
                                                 std::vector<std::uint64_t>{0}}},
            nullptr);
      } else {
        // The first pass left the menu showing the changed row. Going back to the base row first
        // makes the next call a real change again.
        content(nav_menu, rows({base, {"Welcome"}}, 0));
        content(nav_menu, rows({c.next, {"Welcome"}}, 0));
      }
      // The list box row itself stays in both outcomes; a refill replaces what is inside it.
      EXPECT_EQ(rows_of(nav_menu)[0], row);
      GtkWidget* first =
          gtk_widget_get_first_child(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row)));
      EXPECT_EQ(first == icon, c.kept) << (named ? "named" : "whole list");
      // The count is expected when the row has one: the title case gives Things and 4, the case
      // without a count gives Items alone.
      std::vector<std::string> expected{c.next.label};
      if (c.next.badge) expected.push_back(*c.next.badge);
      EXPECT_EQ(labels(row), expected);
    }
  }
  settle_icon_theme();
}

TEST_F(NavMenuContent, TheRowsMovableAndSortedFlagsReachTheMenuAndFollowItsUpdates) {
  NavMenuProps props = rows({{"A"}, {"B"}}, 0);
  props.movable = {false, true};
  props.sorted = {false, true};
  const GRef<GObject> nav_menu = menu(props);
  // Looks the record up by the menu's widget at each call, so the checks after the update read the
  // current state. The menu must be registered, as the result is dereferenced at once.
  auto record = [&] { return *structure_records().nav_menus.lookup(GTK_WIDGET(nav_menu.get())); };
  EXPECT_EQ(record()->movable, (std::vector<bool>{false, true}));
  EXPECT_EQ(record()->sorted, (std::vector<bool>{false, true}));
  props.movable = {true, true};
  // An empty list has to replace the earlier flags; keeping the old ones would leave row 1 marked
  // as sorted.
  props.sorted = {};
  content(nav_menu, props);
  EXPECT_EQ(record()->movable, (std::vector<bool>{true, true}));
  EXPECT_TRUE(record()->sorted.empty());
}

// The progress bar at the end of a row's box; none.
GtkProgressBar* progress_of(GtkWidget* row) {
  GtkWidget* content = gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row));
  // A row whose child is a bare label has no box to hold a bar, so it counts as having none.
  if (!GTK_IS_BOX(content)) return nullptr;
  // The bar comes after the badge, so looking at the last child is enough in rows with and without
  // a count.
  GtkWidget* last = gtk_widget_get_last_child(content);
  return last != nullptr && GTK_IS_PROGRESS_BAR(last) ? GTK_PROGRESS_BAR(last) : nullptr;
}

TEST_F(NavMenuContent, TheShownStateShowsAndHidesTheWholeMenu) {
  const GRef<GObject> nav_menu = menu(rows({{"A"}}, 0));
  auto* widget = GTK_WIDGET(nav_menu.get());
  // Hiding twice in a row shows that the value is set and not toggled; the last step brings the
  // menu back.
  for (const bool shown : {false, false, true}) {
    backend_.update_node_widgets(nav_menu.get(), qor_core::NativeKind::NavMenu, "qor.nav_menu",
                                 qor_core::NavMenuShown{shown}, nullptr);
    EXPECT_EQ(static_cast<bool>(gtk_widget_get_visible(widget)), shown);
  }
}

TEST_F(NavMenuContent, RowProgressIsABarAtTheRowsEndThatOutlivesARefresh) {
  const GRef<GObject> nav_menu = menu(rows({{"A"}, {"B", std::nullopt, std::string("3")}}, 0));
  auto progress = [&](qor_core::NavMenuProgress update) {
    backend_.update_node_widgets(nav_menu.get(), qor_core::NativeKind::NavMenu, "qor.nav_menu",
                                 std::move(update), nullptr);
  };
  // Index 7 lies past the two rows. It must be passed over without adding a row or disturbing the
  // entries for rows 0 and 1.
  progress({{{0, 0.25}, {1, 0.5}, {7, 1.0}}});
  std::vector<GtkWidget*> shown = rows_of(nav_menu);
  ASSERT_EQ(shown.size(), 2u);
  ASSERT_NE(progress_of(shown[0]), nullptr) << "a plain row gains a box for its bar";
  EXPECT_EQ(text_of(shown[0]), "A");
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(progress_of(shown[0])), 0.25);
  ASSERT_NE(progress_of(shown[1]), nullptr);
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(progress_of(shown[1])), 0.5);

  // The titles and the count change while the progress is not sent again, so the bars have to be
  // carried over by the menu itself.
  content(nav_menu, rows({{"A2"}, {"B2", std::nullopt, std::string("4")}}, 0));
  // The rows are read again because this test does not depend on the refresh keeping them.
  shown = rows_of(nav_menu);
  ASSERT_NE(progress_of(shown[0]), nullptr);
  EXPECT_EQ(text_of(shown[0]), "A2");
  ASSERT_NE(progress_of(shown[1]), nullptr);

  // A progress update stands for the complete set. Row 0 is cleared by its empty value, and row 1
  // loses its 0.5 because the update leaves it out.
  progress({{{0, std::nullopt}}});
  EXPECT_EQ(progress_of(rows_of(nav_menu)[0]), nullptr);
  EXPECT_EQ(progress_of(rows_of(nav_menu)[1]), nullptr) << "a row not named shows none";
}

TEST_F(NavMenuContent, ATintedIconTakesItsOwnForegroundRule) {
  const OnlyTheseIcons theme{"folder-symbolic"};
  NavMenuRow row{"A", std::string("folder-symbolic")};
  row.leading_tint = qor_core::Rgba{1, 0, 0, 1};
  // Both rows use the same icon and differ in the tint, so a class found on the first alone must
  // come from the tint.
  const GRef<GObject> nav_menu = menu(rows({row, {"B", std::string("folder-symbolic")}}, 0));
  const std::vector<GtkWidget*> shown = rows_of(nav_menu);
  // The class name is derived from the icon widget itself, so it tells a rule made for this one
  // icon from a class that other widgets share.
  auto has_own_rule = [](GtkWidget* row_widget) {
    GtkWidget* icon =
        gtk_widget_get_first_child(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row_widget)));
    return GTK_IS_IMAGE(icon) &&
           gtk_widget_has_css_class(icon, surface_class_name(icon).c_str()) != FALSE;
  };
  EXPECT_TRUE(has_own_rule(shown[0]));
  EXPECT_FALSE(has_own_rule(shown[1]));
}

TEST_F(NavMenuContent, ANewShapeOrCountRebuildsTheRows) {
  const GRef<GObject> nav_menu = menu(rows({{"A"}, {"B"}, {"C"}}, std::nullopt));
  const std::vector<GtkWidget*> before = rows_of(nav_menu);
  // The middle row gains an icon, which turns its bare label into a box. The number of rows stays
  // at three, so the shape alone causes the rebuild.
  content(nav_menu, rows({{"A"}, {"B", std::string("folder-symbolic")}, {"C"}}, std::nullopt));
  std::vector<GtkWidget*> after = rows_of(nav_menu);
  ASSERT_EQ(after.size(), 3u);
  // Row 0 has the same content as before and is still a new widget: one row of another shape
  // rebuilds the others with it.
  EXPECT_NE(after[0], before[0]);
  EXPECT_TRUE(GTK_IS_BOX(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(after[1]))));

  // The selected index 5 is past the single row that is left. The list ends up with no selection,
  // and neither the rebuild nor the lost selection is reported.
  content(nav_menu, rows({{"A"}}, 5));
  after = rows_of(nav_menu);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(gtk_list_box_get_selected_row(list_of(nav_menu)), nullptr);
  EXPECT_TRUE(events_->empty());
}

// Section headers: dimmed heading labels, spaced from the rows above them; a refresh keeps the
// label and only changes its text.
TEST_F(NavMenuContent, SectionHeadersAreDimHeadingsReusedByARefresh) {
  auto headed = [](std::string label, std::optional<std::string> header) {
    NavMenuRow row{std::move(label)};
    row.header = std::move(header);
    return row;
  };
  const GRef<GObject> nav_menu = menu(
      rows({headed("A", "Places"), headed("B", std::nullopt), headed("C", "Tags")}, std::nullopt));
  std::vector<GtkWidget*> shown = rows_of(nav_menu);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(gtk_list_box_row_get_header(GTK_LIST_BOX_ROW(shown[1])), nullptr);
  struct Expected {
    std::size_t row;
    const char* text;
    int top;
  };
  // The top margin depends on the place: 2 above the very first row, 10 where other rows come
  // before the header. The remaining checks are equal for both.
  for (const Expected e : {Expected{0, "Places", 2}, Expected{2, "Tags", 10}}) {
    GtkWidget* header = gtk_list_box_row_get_header(GTK_LIST_BOX_ROW(shown[e.row]));
    ASSERT_NE(header, nullptr) << e.text;
    ASSERT_TRUE(GTK_IS_LABEL(header));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(header)), e.text);
    EXPECT_TRUE(gtk_widget_has_css_class(header, "heading"));
    EXPECT_TRUE(gtk_widget_has_css_class(header, "dim-label"));
    EXPECT_EQ(gtk_label_get_xalign(GTK_LABEL(header)), 0.0f);
    EXPECT_EQ(gtk_widget_get_margin_top(header), e.top) << e.text;
    EXPECT_EQ(gtk_widget_get_margin_bottom(header), 2);
    EXPECT_EQ(gtk_widget_get_margin_start(header), 4);
  }

  GtkWidget* first = gtk_list_box_row_get_header(GTK_LIST_BOX_ROW(shown[0]));
  // One refresh covers both changes: A's header gets another text, C's header goes away, and B
  // stays without one.
  content(nav_menu,
          rows({headed("A", "Folders"), headed("B", std::nullopt), headed("C", std::nullopt)},
               std::nullopt));
  // The rows must be the same widgets, since the checks below reach the headers through the
  // pointers taken before the refresh.
  ASSERT_EQ(rows_of(nav_menu), shown);
  EXPECT_EQ(gtk_list_box_row_get_header(GTK_LIST_BOX_ROW(shown[0])), first);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(first)), "Folders");
  EXPECT_EQ(gtk_list_box_row_get_header(GTK_LIST_BOX_ROW(shown[2])), nullptr);
}

TEST_F(NavMenuContent, RowsWithAMenuOpenItAndLetItGoWhenRefilled) {
  NavMenuRow row{"Inbox"};
  row.context_menu = {action(5, "Rename")};
  const GRef<GObject> nav_menu = menu(rows({row, {"Plain"}}, std::nullopt));
  std::vector<GtkWidget*> shown = rows_of(nav_menu);
  // The popover is a child of the row it belongs to, and a row without a context menu gets none at
  // all.
  GtkWidget* popover = context_popover_of(shown[0]);
  ASSERT_TRUE(GTK_IS_POPOVER_MENU(popover));
  EXPECT_EQ(gtk_widget_get_parent(popover), shown[0]);
  EXPECT_EQ(context_popover_of(shown[1]), nullptr);
  // Activates the entry as a click on it would, through the action group found from the row;
  // command 5 is part of the action's name.
  EXPECT_TRUE(gtk_widget_activate_action(shown[0], "qormenu.a5", nullptr));
  ASSERT_EQ(events_->size(), 1u);
  EXPECT_EQ(events_->at(0).second, TreeEvent(TreeEvent::MenuActivated{5}));

  // In place, the menu goes with the update; rebuilt rows take their popovers along.
  const GRef<GObject> kept = GRef<GObject>::retain(G_OBJECT(popover));
  // The row keeps its shape and so its widget, but no longer has a context menu. The popover must
  // be detached from it; the reference held above keeps it alive for the parent check.
  content(nav_menu, rows({{"Inbox"}, {"Plain"}}, std::nullopt));
  EXPECT_EQ(context_popover_of(shown[0]), nullptr);
  EXPECT_EQ(gtk_widget_get_parent(popover), nullptr);

  // Going from two rows to one rebuilds the list, so the row pointers have to be fetched again
  // before the new popover is looked up.
  content(nav_menu, rows({row}, std::nullopt));
  shown = rows_of(nav_menu);
  const GRef<GObject> second = GRef<GObject>::retain(G_OBJECT(context_popover_of(shown[0])));
  // The added icon changes the shape and rebuilds the row. GTK does not detach a popover from a
  // dying parent by itself, so it has to be unparented before the row goes; the old row pointer is
  // not used after this.
  content(nav_menu, rows({{"Inbox", std::string("mail-symbolic")}}, std::nullopt));
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(second.get())), nullptr);
  backend_.unmount_node(nav_menu);
}

TEST_F(NavMenuContent, AViewStackAroundTheMenuTakesItsSectionTitles) {
  const OnlyTheseIcons theme{"mail-symbolic"};
  qor_core::NavProps props;
  props.presentation = qor_core::NavPresentation::Tabs;
  const GRef<GObject> nav = create("qor.nav", props, 1);
  const GRef<GObject> section = page(10, "Start", qor_core::NavPageRole::SectionPage, 1);
  backend_.attach_child(nav.get(), section.get(), 0);
  const GRef<GObject> later = page(11, "Later", qor_core::NavPageRole::SectionPage, 2);
  backend_.attach_child(nav.get(), later.get(), 1);
  const GRef<GObject> nav_menu = menu(rows({{"Mail"}}, 0));
  // The menu sits inside the first section page, two levels below the view stack that is to
  // receive its titles.
  backend_.attach_child(section.get(), nav_menu.get(), 0);

  NavMenuProps update = rows({{"Mail"}}, 0);
  // Titles and icons are counted by section page and not by menu row: there are two of each here,
  // though the menu shows one row.
  update.page_titles = {"Inbox", "Lost"};
  update.page_icons = {std::string("mail-symbolic"), std::string("no-such-icon-of-anyone")};
  content(nav_menu, update);
  // The Tabs presentation keeps its state as a view stack; std::get throws if the container holds
  // another kind.
  auto& stack = std::get<ViewStackState>(page_container_of(widget_of(nav))->state);
  AdwViewStack* view_stack = ADW_VIEW_STACK(stack.stack.get());
  // The stack's children are found by name, p1 and p2 for the pages made with 1 and 2 as their
  // last argument.
  AdwViewStackPage* first =
      adw_view_stack_get_page(view_stack, adw_view_stack_get_child_by_name(view_stack, "p1"));
  EXPECT_STREQ(adw_view_stack_page_get_title(first), "Inbox");
  EXPECT_STREQ(adw_view_stack_page_get_icon_name(first), "mail-symbolic");
  // A name that is no icon anywhere keeps the page's icon place blank.
  AdwViewStackPage* second =
      adw_view_stack_get_page(view_stack, adw_view_stack_get_child_by_name(view_stack, "p2"));
  EXPECT_STREQ(adw_view_stack_page_get_icon_name(second), "qor-blank-symbolic");
  EXPECT_EQ(stack.titles, (std::vector<std::string>{"Inbox", "Lost"}));
}

// The menu sits in the tab view's accessory area, as a tabbed navigation builds it: at attach
// the tabs take its node, keys and titles, and a full update retitles them.
TEST_F(NavMenuContent, TabsAroundTheMenuTakeItsKeysAndTitlesAtAttachAndOnUpdate) {
  qor_core::NavProps props;
  // Asking for a tab bar is what makes this navigation keep a tab view as its state, read further
  // down.
  props.tab_bar = qor_core::NavTabBar{"New tab", "", false};
  const GRef<GObject> nav = create("qor.nav", props, 1);
  const GRef<GObject> sidebar = page(9, "Sidebar", qor_core::NavPageRole::Sidebar, 0);
  backend_.attach_child(nav.get(), sidebar.get(), 0);
  NavMenuProps first = rows({{"Welcome"}, {"Items"}}, 0);
  first.keys = {"welcome", "items"};
  first.page_titles = {"Welcome", "Items"};
  const GRef<GObject> nav_menu = menu(first);
  // The menu is attached before any section page exists, so the tabs must remember its titles and
  // apply them to pages that come later.
  backend_.attach_child(sidebar.get(), nav_menu.get(), 0);
  // The pages' own title would show up in the checks below if the tabs did not take theirs from
  // the menu.
  const GRef<GObject> welcome = page(10, "unused", qor_core::NavPageRole::SectionPage, 1);
  const GRef<GObject> items = page(11, "unused", qor_core::NavPageRole::SectionPage, 2);
  backend_.attach_child(nav.get(), welcome.get(), 1);
  backend_.attach_child(nav.get(), items.get(), 2);

  auto& tabs = std::get<TabViewState>(page_container_of(widget_of(nav))->state);
  AdwTabView* view = ADW_TAB_VIEW(tabs.view.get());
  auto title = [&](int i) {
    return std::string(adw_tab_page_get_title(adw_tab_view_get_nth_page(view, i)));
  };
  // The tabs keep the menu's node id next to the keys; it is the address for the event when a tab
  // is chosen.
  EXPECT_EQ(tabs.sections->node, kMenu);
  EXPECT_EQ(tabs.sections->keys, (std::vector<std::string>{"welcome", "items"}));
  EXPECT_EQ(title(0), "Welcome");
  EXPECT_EQ(title(1), "Items");

  NavMenuProps renamed = rows({{"Welcome"}, {"Things"}}, 0);
  // The keys stay the same while the second title changes, so the same sections are renamed rather
  // than replaced.
  renamed.keys = {"welcome", "items"};
  renamed.page_titles = {"Welcome", "Things"};
  content(nav_menu, renamed);
  EXPECT_EQ(title(0), "Welcome");
  EXPECT_EQ(title(1), "Things");

  // Choosing a tab reports the row to the menu's node.
  events_->clear();
  adw_tab_view_set_selected_page(view, adw_tab_view_get_nth_page(view, 1));
  EXPECT_EQ(*events_, (Delivered{{kMenu, TreeEvent::Selected{1}}}));
}

// A split passes the sections on; nothing above it takes them.
TEST_F(NavMenuContent, ASplitPassesTheSectionsOnAndNothingTakesThem) {
  // Default properties give the three-pane split, the same kind of navigation the width tests
  // below use.
  const GRef<GObject> nav = create("qor.nav", qor_core::NavProps{}, 1);
  const GRef<GObject> sidebar = page(9, "Sidebar", qor_core::NavPageRole::Sidebar, 0);
  backend_.attach_child(nav.get(), sidebar.get(), 0);
  NavMenuProps props = rows({{"Welcome"}}, 0);
  props.keys = {"welcome"};
  props.page_titles = {"Welcome"};
  const GRef<GObject> nav_menu = menu(props);
  // The menu has keys and titles to offer as it is attached; finding no one to take them must not
  // get in the way of attaching it.
  backend_.attach_child(sidebar.get(), nav_menu.get(), 0);
  // The return value tells whether someone took the sections. A split merely hands them on, and
  // with nothing above it the answer is false.
  EXPECT_FALSE(offer_menu_sections(widget_of(nav), MenuSections{kMenu, {"a"}, {"A"}, {}}));
}

class NavViewKeys : public StructureTest {
 protected:
  // Sends a key to the key controllers on this one widget, with no window or focus needed. Once a
  // controller has handled it the others are skipped, so a later FALSE cannot overwrite the
  // answer.
  static gboolean press(GtkWidget* view, guint keyval) {
    gboolean handled = FALSE;
    for (const auto& controller : qor_testing::widget_controllers(view)) {
      if (GTK_IS_EVENT_CONTROLLER_KEY(controller.get()) && !handled) {
        g_signal_emit_by_name(controller.get(), "key-pressed", keyval, 0u, GdkModifierType{},
                              &handled);
      }
    }
    return handled;
  }
};

TEST_F(NavViewKeys, EscapeAsksToGoBackWithoutPopping) {
  qor_core::NavProps props;
  props.presentation = qor_core::NavPresentation::Stacked;
  const GRef<GObject> nav = create("qor.nav", props, 7);
  const GRef<GObject> first = page(10, "One");
  const GRef<GObject> second = page(11, "Two");
  backend_.attach_child(nav.get(), first.get(), 0);
  backend_.attach_child(nav.get(), second.get(), 1);
  // Another key must be left unhandled, otherwise the view would swallow typing meant for its
  // content.
  EXPECT_FALSE(press(widget_of(nav), GDK_KEY_a));
  EXPECT_TRUE(events_->empty());
  EXPECT_TRUE(press(widget_of(nav), GDK_KEY_Escape));
  // The request goes to the navigation's own node, 7.
  EXPECT_EQ(*events_, (Delivered{{7, TreeEvent::NavigationBack{false}}}));
  EXPECT_EQ(nav_view_stack(widget_of(nav)).size(), 2u) << "the tree decides whether to pop";
}

// Shows one split in a real window and resizes it, because the rule acts on the width that layout
// hands out.
class SplitWidthRule : public StructureTest {
 protected:
  // GTK keeps its own reference to a toplevel window, so it stays open until destroyed. A test
  // that showed nothing has no window to destroy.
  void TearDown() override {
    if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
  }
  // Shows the split at the width and lets the allocation and the idle step run.
  void show_at(int width) {
    // The window is made on the first call and used again later, so that further calls resize the
    // same split and its state carries over.
    if (window_ == nullptr) {
      window_ = gtk_window_new();
      gtk_window_set_child(GTK_WINDOW(window_), widget_of(nav_));
    }
    gtk_window_set_default_size(GTK_WINDOW(window_), width, 400);
    gtk_window_present(GTK_WINDOW(window_));
    // Waits until the split has the wanted width, for two seconds at most. Running out of time is
    // not reported here; a test that depends on the exact width checks it.
    qor_testing::pump_until([&] { return gtk_widget_get_width(widget_of(nav_)) == width; },
                            std::chrono::milliseconds(2000));
    // The condition is false throughout, so this runs the main loop for the full 100 ms and gives
    // work queued by the allocation its turn.
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(100));
  }
  // Created with the fixture, before the test body runs, so a test can read the split's state
  // before the window exists.
  GRef<GObject> nav_ = create("qor.nav", qor_core::NavProps{}, 1);
  GtkWidget* window_ = nullptr;
};

TEST_F(SplitWidthRule, ANarrowSplitHidesTheSidebarUntilThereIsRoomAgain) {
  // A reference into the live state, so the checks after each resize see what the layout has just
  // changed.
  auto& split = std::get<SplitState>(page_container_of(widget_of(nav_))->state);
  GtkWidget* sidebar = widget_of(split.panes[0]);
  show_at(900);
  ASSERT_EQ(gtk_widget_get_width(widget_of(nav_)), 900);
  EXPECT_TRUE(gtk_widget_get_visible(sidebar));
  EXPECT_FALSE(split.narrow);

  // At 300 the split has no room for its sidebar next to the other panes, so it is marked narrow
  // and the sidebar is hidden without being collapsed.
  show_at(300);
  EXPECT_TRUE(split.narrow);
  EXPECT_FALSE(gtk_widget_get_visible(sidebar));

  show_at(900);
  EXPECT_FALSE(split.narrow);
  EXPECT_TRUE(gtk_widget_get_visible(sidebar));
  // The divider returns to the remembered position, so the narrow spell must not have overwritten
  // the width the sidebar had.
  EXPECT_EQ(gtk_paned_get_position(GTK_PANED(split.outer_paned.get())), split.sidebar_position);

  // A sidebar the user collapsed stays hidden whatever the width.
  EXPECT_TRUE(backend_.toggle_split_pane(nav_.get()));
  show_at(300);
  show_at(900);
  EXPECT_FALSE(gtk_widget_get_visible(sidebar));
}

// The frame that leaves the split too narrow for its sidebar is drawn without it: the sidebar goes
// in that frame's layout, not once it is drawn.
TEST_F(SplitWidthRule, TheFrameThatNarrowsTheSplitIsDrawnWithoutTheSidebar) {
  const auto& split = std::get<SplitState>(page_container_of(widget_of(nav_))->state);
  GtkWidget* sidebar = widget_of(split.panes[0]);
  show_at(900);
  ASSERT_TRUE(gtk_widget_get_visible(sidebar));
  ASSERT_FALSE(split.narrow);
  struct Drawn {
    bool narrow;
    bool sidebar_shown;
  };
  // Shared between the test and the signal handler, so the list lives as long as either of them.
  auto drawn = std::make_shared<std::vector<Drawn>>();
  // A widget has a frame clock once it is realized, so the window must have been shown by this
  // point.
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
  ASSERT_NE(clock, nullptr);
  // This signal comes after a frame's layout and painting, so each entry holds the state that
  // frame was drawn with. A sidebar hidden later, in an idle step, would leave an entry that is
  // narrow with the sidebar still shown.
  const gulong handler =
      qor_core::connect(clock, "after-paint", [drawn, &split, sidebar](GdkFrameClock*) {
        drawn->push_back({split.narrow, gtk_widget_get_visible(sidebar) != FALSE});
      });
  show_at(300);
  // The handler refers to the split and the sidebar without owning them, so it is taken off as
  // soon as the resize is done.
  g_signal_handler_disconnect(clock, handler);
  ASSERT_FALSE(gtk_widget_get_visible(sidebar));
  // Frames still drawn at the old width may come first. The first narrow one is the frame in
  // question, as later ones would look right even if the sidebar went one frame late.
  const auto first_narrow = std::find_if(drawn->begin(), drawn->end(),
                                         [](const Drawn& frame) { return frame.narrow; });
  ASSERT_NE(first_narrow, drawn->end()) << "no frame drawn with the split narrow";
  EXPECT_FALSE(first_narrow->sidebar_shown);
}

}  // namespace
}  // namespace qor_toolkit_gtk::nav_menu_content_gui_test
