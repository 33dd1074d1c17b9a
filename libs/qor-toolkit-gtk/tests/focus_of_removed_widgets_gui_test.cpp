// A window's focus leaves a widget the moment the widget (or a container holding it) is taken
// out of the window, on a real shown window: GTK alone keeps it there until the next frame, and
// the window's keys, its accelerators' included, go nowhere meanwhile.
#include "input/removed_focus.hpp"

#include <gtest/gtest.h>

#include "input_test_support.hpp"

namespace qor_toolkit_gtk::focus_of_removed_widgets_gui_test {
namespace {

using RemovedFocus = InputTest;

enum class Removed : std::uint8_t { FocusedEntry, ItsContainer, ASibling };

struct RemovalCase {
  const char* name;
  Removed removed;
  bool focus_kept;
};

TEST_F(RemovedFocus, LeavesTheWindowWithTheRemovedWidgetAtOnce) {
  const RemovalCase cases[] = {
      {"the focused entry", Removed::FocusedEntry, false},
      {"the box holding it", Removed::ItsContainer, false},
      {"a button beside it", Removed::ASibling, true},
  };
  for (const RemovalCase& c : cases) {
    SCOPED_TRACE(c.name);
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* entry = gtk_entry_new();
    GtkWidget* sibling = gtk_button_new_with_label("Beside");
    gtk_box_append(GTK_BOX(inner), entry);
    gtk_box_append(GTK_BOX(outer), inner);
    gtk_box_append(GTK_BOX(outer), sibling);
    GtkWidget* window = show_in_window(outer);
    release_focus_of_removed_widgets(GTK_WINDOW(window));
    ASSERT_TRUE(gtk_widget_grab_focus(entry));
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    ASSERT_NE(focus, nullptr);
    ASSERT_TRUE(gtk_widget_is_ancestor(focus, entry));

    switch (c.removed) {
      case Removed::FocusedEntry:
        gtk_box_remove(GTK_BOX(inner), entry);
        break;
      case Removed::ItsContainer:
        gtk_box_remove(GTK_BOX(outer), inner);
        break;
      case Removed::ASibling:
        gtk_box_remove(GTK_BOX(outer), sibling);
        break;
    }
    // No frame has run since: the focus is already where keys can reach the window.
    GtkWidget* now = gtk_window_get_focus(GTK_WINDOW(window));
    if (c.focus_kept) {
      EXPECT_EQ(now, focus);
    } else {
      EXPECT_EQ(now, nullptr) << G_OBJECT_TYPE_NAME(now);
    }
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::focus_of_removed_widgets_gui_test
