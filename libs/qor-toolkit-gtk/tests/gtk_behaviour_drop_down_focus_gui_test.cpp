// A plain GTK drop-down's list still picks, on Return, the row under a resting pointer rather
// than the focused row (DropDownOpening): driven with a real key and pointer (xdotool) on the
// window holding the X input focus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "gtk_behaviour_fixture.hpp"  // after gtest: Xlib defines None

namespace qor_toolkit_gtk::gtk_behaviour_drop_down_focus_gui_test {
namespace {

bool press(const std::string& keys) {
  return std::system(("xdotool key --clearmodifiers " + keys).c_str()) == 0;
}

bool move_pointer_to(const qor_testing::XPoint& at) {
  return std::system(("xdotool mousemove --window " + std::to_string(at.window) + " " +
                      std::to_string(at.x) + " " + std::to_string(at.y))
                         .c_str()) == 0;
}

// The row of the open list showing `option`; null when none is built.
GtkWidget* row_showing(GtkWidget* popover, std::string_view option) {
  GtkWidget* list = first_of_type(popover, GTK_TYPE_LIST_VIEW);
  for (GtkWidget* row = list != nullptr ? gtk_widget_get_first_child(list) : nullptr;
       row != nullptr; row = gtk_widget_get_next_sibling(row)) {
    if (gtk_widget_get_child_visible(row) && label_text_under(row) == option) return row;
  }
  return nullptr;
}

bool selected(GtkWidget* row) {
  return (gtk_widget_get_state_flags(row) & GTK_STATE_FLAG_SELECTED) != 0;
}

using GtkBehaviourDropDownKeys = PlainGtkTest;

TEST_F(GtkBehaviourDropDownKeys, ReturnPicksTheOptionUnderTheRestingPointer) {
  if (fixed_here(GtkCorrection::DropDownOpening)) GTEST_SKIP() << "not needed on this GTK";
  const char* const options[] = {"Note", "Idea", "To-do", "Later", nullptr};
  GtkWidget* drop_down = gtk_drop_down_new_from_strings(options);
  gtk_widget_set_valign(drop_down, GTK_ALIGN_START);
  GtkWidget* window = show_in_window(drop_down);
  ASSERT_TRUE(activate(window));
  GtkWidget* popover = first_of_type(drop_down, GTK_TYPE_POPOVER);
  ASSERT_NE(popover, nullptr);
  g_signal_emit_by_name(drop_down, "activate");
  ASSERT_TRUE(qor_testing::pump_until([&] {
    return gtk_widget_get_mapped(popover) && row_showing(popover, "Idea") != nullptr &&
           row_showing(popover, "Later") != nullptr;
  }));
  ASSERT_TRUE(wait_for_frames(popover, 1));

  // The pointer comes to rest on the last option, which the list selects; the focus is on the
  // second.
  const std::optional<qor_testing::XPoint> on_later =
      qor_testing::x_point_of(row_showing(popover, "Later"));
  ASSERT_TRUE(on_later.has_value());
  ASSERT_TRUE(move_pointer_to(*on_later));
  ASSERT_TRUE(qor_testing::pump_until([&] {
    GtkWidget* later = row_showing(popover, "Later");
    return later != nullptr && selected(later);
  }));
  ASSERT_TRUE(gtk_widget_grab_focus(row_showing(popover, "Idea")));
  ASSERT_TRUE(wait_for_frames(popover, 1));

  ASSERT_TRUE(press("Return"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return !gtk_widget_get_mapped(popover); }))
      << "Return closed no list";
  EXPECT_EQ(gtk_drop_down_get_selected(GTK_DROP_DOWN(drop_down)), 3u)
      << no_longer_message("DropDownOpening",
                           "picks the option under a resting pointer on Return in a drop-down's "
                           "list, rather than the focused one");
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_drop_down_focus_gui_test
