// The drawn sidebars of a nav on the GTK backend: the tree shows and hides a group's rows as the
// collapsed set says and a row chosen in it shows its section; in the draggable list a chosen
// header does not stay selected.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pieces_gui_support.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/gui_environment.hpp"
#include "tree_queries.hpp"

namespace nav_sidebar_gui_test {
namespace {

using qor_core::NodeId;
using qor_pieces::Nav;
using qor_pieces::NavSection;
using qor_pieces::SectionValue;
using Keys = std::set<std::string>;

using PageLabel = qor_pieces_test::TextLabel;
using qor_pieces_test::find_widget;
using qor_pieces_test::node_with_id;
using qor_pieces_test::shows_label;

// Drives the sidebar of a nav through the models of real GTK list views and checks what the window
// shows. A test selects a row in the GtkSingleSelection, the nav turns the row into a section, and
// the matching page label appears in the content. The fixture owns the selection and the set of
// collapsed groups, so a test can also change these from the application's side. build_nav() has
// to come before the row lookups, and results are awaited with pump_until.
class NavSidebarGui : public qor_pieces_test::GtkTreeTest {
 protected:
  NavSidebarGui() : GtkTreeTest({.width = 900, .height = 600, .size_window = true}) {}

  void SetUp() override {
    GtkTreeTest::SetUp();
    qor_reactive::with_owner(owner_, [this] {
      selection = qor_reactive::Signal<SectionValue>::create(SectionValue("welcome"));
      // The group starts closed for a nav that is bound to this set. A nav that is not bound to it
      // shows its rows regardless.
      collapsed = qor_reactive::Signal<Keys>::create({"g1"});
    });
  }
  // Welcome, then the "Work" group of items and notes.
  Nav nav() {
    Nav n(selection);
    n.routable = false;
    const auto page = [](std::string key) {
      // The key is captured by copy, because the page is built after this function has returned.
      return [key] { return PageLabel("page " + key).into_any(); };
    };
    // The group opens at items and goes on to notes: closing "g1" hides both rows and leaves its
    // header.
    return std::move(n).with_sections({
        NavSection(SectionValue("welcome"), "Welcome").page_builder(page("welcome")),
        NavSection(SectionValue("items"), "Items")
            .opens_group("g1", std::string("Work"))
            .page_builder(page("items")),
        NavSection(SectionValue("notes"), "Notes").page_builder(page("notes")),
    });
  }
  // The nav is taken by value because building consumes it. A test sets its options first and then
  // moves it in.
  void build_nav(Nav n) {
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    qor_reactive::with_owner(owner_, [&] { return std::move(n).build(root); });
    qor_core::relayout();
    gtk_window_present(GTK_WINDOW(window_));
  }
  // The view is looked up anew on each call, since a waiting test may ask before it exists. The
  // result is null until then.
  GtkSingleSelection* rows_of(const char* element_id) {
    const NodeId node = node_with_id(element_id).value();
    GtkWidget* view =
        find_widget(widget_of(node), [](GtkWidget* w) { return GTK_IS_LIST_VIEW(w); });
    if (view == nullptr) return nullptr;
    return GTK_SINGLE_SELECTION(gtk_list_view_get_model(GTK_LIST_VIEW(view)));
  }
  // None without a model yet.
  static guint count(GtkSingleSelection* rows) {
    return rows == nullptr ? 0 : g_list_model_get_n_items(G_LIST_MODEL(rows));
  }

  qor_reactive::Signal<SectionValue> selection;
  qor_reactive::Signal<Keys> collapsed;
};

TEST_F(NavSidebarGui, TheTreeOpensGroupsAsTheSetSaysAndAChosenRowShowsItsSection) {
  Nav n = nav();
  n.collapsed_groups = qor_reactive::Binding<Keys>::from_signal(collapsed);
  build_nav(std::move(n));
  ASSERT_TRUE(qor_testing::pump_until([&] { return shows_label(content_, "page welcome"); }));
  // Welcome and the closed header.
  ASSERT_TRUE(qor_testing::pump_until([&] { return count(rows_of("nav_sections")) == 2U; }));

  // An empty set means that no group is closed, so the rows grow from two to four: welcome, the
  // header, items and notes.
  collapsed.set({});
  ASSERT_TRUE(qor_testing::pump_until([&] { return count(rows_of("nav_sections")) == 4U; }));
  // Rows are counted with their header: welcome is 0, the header 1 and items 2.
  gtk_single_selection_set_selected(rows_of("nav_sections"), 2);
  ASSERT_TRUE(qor_testing::pump_until([&] { return shows_label(content_, "page items"); }));
  EXPECT_EQ(selection.get_untracked().key(), "items");
}

TEST_F(NavSidebarGui, InTheDraggableListAChosenHeaderGivesTheSelectionBack) {
  Nav n = nav();
  // The null stands where a rule for single rows could be given, and the callback does nothing,
  // because this test looks at the selection and not at moves.
  n.reorder = qor_pieces::ReorderSpec::reorder(
      nullptr, qor::share_fn<void(SectionValue, SectionValue)>([](SectionValue, SectionValue) {}));
  build_nav(std::move(n));
  ASSERT_TRUE(qor_testing::pump_until([&] { return shows_label(content_, "page welcome"); }));
  // Welcome, the header, items, notes.
  ASSERT_TRUE(qor_testing::pump_until([&] { return count(rows_of("nav_reorder_list")) == 4U; }));
  GtkSingleSelection* rows = rows_of("nav_reorder_list");

  gtk_single_selection_set_selected(rows, 2);
  ASSERT_TRUE(qor_testing::pump_until([&] { return shows_label(content_, "page items"); }));
  // Row 1 is the header. GTK selects it at first, so the test waits for the model to return to row
  // 2, and the selected section must have stayed "items".
  gtk_single_selection_set_selected(rows, 1);
  EXPECT_TRUE(
      qor_testing::pump_until([&] { return gtk_single_selection_get_selected(rows) == 2; }));
  EXPECT_EQ(selection.get_untracked().key(), "items");
}

}  // namespace
}  // namespace nav_sidebar_gui_test
