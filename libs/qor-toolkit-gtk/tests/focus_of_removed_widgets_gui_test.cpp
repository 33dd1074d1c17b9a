// A window's focus leaves a widget the moment the widget (or a container holding it) is taken
// out of the window, on a real shown window: GTK alone keeps it there until the next frame, and
// the window's keys, its accelerators' included, go nowhere meanwhile. A focus inside a hidden
// widget moves once, to the first control around it, and GTK moves it no more after the frame.
#include "corrections/removed_focus.hpp"

#include <gtest/gtest.h>

#include "input_test_support.hpp"
#include "painted_frames_fixture.hpp"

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

enum class Hiding : std::uint8_t { PlacingFocus, PlainGtk };
enum class Hidden : std::uint8_t { FocusedEntry, ItsContainer };

struct HideCase {
  const char* name;
  Hiding hiding;
  Hidden hidden;
};

// Each move restyles the widgets it leaves and enters, and everything up to the window: the
// focus goes once, straight to where it stays, however the widget is hidden.
TEST_F(RemovedFocus, AHiddenFocusMovesOnceToTheFirstControlAroundIt) {
  const HideCase cases[] = {
      {"the focused entry, placing the focus", Hiding::PlacingFocus, Hidden::FocusedEntry},
      {"the box holding it, placing the focus", Hiding::PlacingFocus, Hidden::ItsContainer},
      {"the focused entry, hidden by GTK alone", Hiding::PlainGtk, Hidden::FocusedEntry},
      {"the box holding it, hidden by GTK alone", Hiding::PlainGtk, Hidden::ItsContainer},
  };
  for (const HideCase& c : cases) {
    SCOPED_TRACE(c.name);
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* first = gtk_entry_new();
    GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* entry = gtk_entry_new();
    gtk_box_append(GTK_BOX(outer), first);
    gtk_box_append(GTK_BOX(inner), entry);
    gtk_box_append(GTK_BOX(outer), inner);
    gtk_box_append(GTK_BOX(outer), gtk_button_new_with_label("After"));
    GtkWidget* window = show_in_window(outer);
    release_focus_of_removed_widgets(GTK_WINDOW(window));
    ASSERT_TRUE(gtk_widget_grab_focus(entry));
    run_painted_frames(window);
    int moves = 0;
    const gulong counting = qor_core::connect(window, "notify::focus-widget",
                                              [&moves](GtkWindow*, GParamSpec*) { ++moves; });

    GtkWidget* hidden = c.hidden == Hidden::FocusedEntry ? entry : inner;
    if (c.hiding == Hiding::PlacingFocus) {
      set_visible_placing_focus(hidden, false);
    } else {
      gtk_widget_set_visible(hidden, FALSE);
    }
    run_painted_frames(window);

    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    EXPECT_EQ(moves, 1);
    EXPECT_TRUE(focus != nullptr && gtk_widget_is_ancestor(focus, first))
        << (focus != nullptr ? G_OBJECT_TYPE_NAME(focus) : "no focus");
    g_signal_handler_disconnect(window, counting);
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::focus_of_removed_widgets_gui_test
