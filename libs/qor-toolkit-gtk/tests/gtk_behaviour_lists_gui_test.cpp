// Plain GTK list views still behave as the list corrections assume: Tab moves the focus from row
// to row (ListTabStop), and a focused row going with no row in its place takes the focus out of
// the list (ListRowFocus).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "gtk_behaviour_fixture.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk::gtk_behaviour_lists_gui_test {
namespace {

using qor_core::GRef;

// A list view of labels showing `strings`, each row a plain label.
GtkWidget* new_label_list(GtkStringList* strings) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  qor_core::connect(factory, "setup", [](GtkSignalListItemFactory*, GtkListItem* item) {
    gtk_list_item_set_child(item, gtk_label_new(""));
  });
  qor_core::connect(factory, "bind", [](GtkSignalListItemFactory*, GtkListItem* item) {
    gtk_label_set_text(
        GTK_LABEL(gtk_list_item_get_child(item)),
        gtk_string_object_get_string(GTK_STRING_OBJECT(gtk_list_item_get_item(item))));
  });
  auto* selection = gtk_single_selection_new(G_LIST_MODEL(g_object_ref(strings)));
  return gtk_list_view_new(GTK_SELECTION_MODEL(selection), factory);
}

// The row of the list showing `text`; null when none is built.
GtkWidget* row_showing(GtkWidget* list, std::string_view text) {
  for (GtkWidget* row = gtk_widget_get_first_child(list); row != nullptr;
       row = gtk_widget_get_next_sibling(row)) {
    if (gtk_widget_get_child_visible(row) && label_text_under(row) == text) return row;
  }
  return nullptr;
}

bool inside(GtkWidget* widget, GtkWidget* top) {
  return widget != nullptr && (widget == top || gtk_widget_is_ancestor(widget, top));
}

class GtkBehaviourLists : public PlainGtkTest {
 protected:
  const char* const names_[4] = {"Apple", "Banana", "Cherry", nullptr};
  GRef<GtkStringList> strings_ = GRef<GtkStringList>::adopt(gtk_string_list_new(names_));
};

// A window's Tab (its "move-focus" keybinding, which calls child_focus on the window) goes from a
// focused row to the next row, not to the control after the list.
TEST_F(GtkBehaviourLists, TabMovesTheFocusToTheNextRow) {
  if (fixed_here(GtkCorrection::ListTabStop)) GTEST_SKIP() << "not needed on this GTK";
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* list = new_label_list(strings_.get());
  gtk_box_append(GTK_BOX(box), list);
  GtkWidget* after = gtk_button_new_with_label("After");
  gtk_box_append(GTK_BOX(box), after);
  GtkWidget* window = show_in_window(box);
  ASSERT_TRUE(qor_testing::pump_until([&] { return row_showing(list, "Banana") != nullptr; }));
  ASSERT_TRUE(gtk_widget_grab_focus(row_showing(list, "Apple")));

  ASSERT_TRUE(gtk_widget_child_focus(window, GTK_DIR_TAB_FORWARD));
  EXPECT_EQ(focus_of(window), row_showing(list, "Banana"))
      << focus_description(focus_of(window)) << "\n"
      << no_longer_message("ListTabStop", "moves the focus row by row with Tab in a list view");
}

// The focused row goes with every other row: the focus leaves the list, for the first control of
// the window's title bar here (a window without one is left with no focus).
TEST_F(GtkBehaviourLists, TheFocusedRowGoingWithNoRowInItsPlaceTakesTheFocusOutOfTheList) {
  if (fixed_here(GtkCorrection::ListRowFocus)) GTEST_SKIP() << "not needed on this GTK";
  GtkWidget* title_bar = gtk_header_bar_new();
  gtk_header_bar_pack_start(GTK_HEADER_BAR(title_bar), gtk_button_new_with_label("Header"));
  GtkWidget* list = new_label_list(strings_.get());
  GtkWidget* window = show_in_window(list, 400, 300, title_bar);
  ASSERT_TRUE(qor_testing::pump_until([&] { return row_showing(list, "Banana") != nullptr; }));
  GtkWidget* row = row_showing(list, "Banana");
  ASSERT_TRUE(gtk_widget_grab_focus(row));

  gtk_string_list_splice(strings_.get(), 0, 3, nullptr);
  // GTK moves the focus off the row it took out as a later frame begins.
  ASSERT_TRUE(qor_testing::pump_until([&] {
    GtkWidget* focus = focus_of(window);
    return focus == nullptr || gtk_widget_get_root(focus) == GTK_ROOT(window);
  }));
  ASSERT_TRUE(wait_for_frames(window, 2));
  EXPECT_FALSE(inside(focus_of(window), list))
      << focus_description(focus_of(window)) << "\n"
      << no_longer_message("ListRowFocus",
                           "takes the focus out of a list whose focused row goes with no row in "
                           "its place");
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_lists_gui_test
