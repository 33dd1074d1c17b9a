// A drop-down's list opens with the keyboard focus on the chosen option, the first time as every
// later time, also after the choice changed while the list was closed: driven with real keys
// (xdotool) on the window holding the X input focus.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "input_test_support.hpp"  // after gtest: Xlib defines None
#include "qor_core/gobject.hpp"
#include "qor_core/native_kind.hpp"
#include "qor_core/props.hpp"
#include "qor_core/update_records.hpp"
#include "widgets/input_widgets.hpp"

namespace qor_toolkit_gtk::drop_down_focus_gui_test {
namespace {

using namespace std::chrono_literals;
using qor_core::GRef;
using qor_core::PickerProps;
using qor_core::PickerStyle;
using qor_core::PickerUpdate;

bool press(const std::string& keys) {
  return std::system(("xdotool key --clearmodifiers " + keys).c_str()) == 0;
}

// Runs until what xdotool sent has been handled and the main loop has nothing ready to do.
void settle() {
  gdk_display_sync(gdk_display_get_default());
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (g_main_context_iteration(nullptr, FALSE) && std::chrono::steady_clock::now() < deadline) {
  }
}

GtkWidget* first_label_under(GtkWidget* top) {
  if (GTK_IS_LABEL(top)) return top;
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = first_label_under(child)) return found;
  }
  return nullptr;
}

GtkWidget* shown_popover(GtkWidget* top) {
  if (GTK_IS_POPOVER(top) && gtk_widget_get_visible(top)) return top;
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = shown_popover(child)) return found;
  }
  return nullptr;
}

class DropDownFocus : public InputTest {
 protected:
  GtkWidget* focus() const { return gtk_root_get_focus(GTK_ROOT(window_)); }
  // The option the focused row of the open list shows; empty when the focus is elsewhere.
  std::string focused_option(GtkWidget* drop_down) const {
    GtkWidget* popover = shown_popover(drop_down);
    GtkWidget* focused = focus();
    if (popover == nullptr || focused == nullptr || !gtk_widget_is_ancestor(focused, popover)) {
      return {};
    }
    GtkWidget* label = first_label_under(focused);
    return label != nullptr ? gtk_label_get_text(GTK_LABEL(label)) : "(no text)";
  }
  std::string focus_text() const {
    GtkWidget* focused = focus();
    if (focused == nullptr) return "nothing";
    std::string text = G_OBJECT_TYPE_NAME(focused);
    if (GtkWidget* label = first_label_under(focused)) {
      text += std::string(" \"") + gtk_label_get_text(GTK_LABEL(label)) + "\"";
    }
    return text;
  }

  GtkWidget* window_ = nullptr;
};

// Tab reaches the drop-down, Space opens its list on the chosen option, Down moves to the next
// one and Return picks it; each opening, the first included, starts on the option chosen then,
// also when it was chosen from outside the list while it was closed.
TEST_F(DropDownFocus, EveryOpeningStartsOnTheChosenOption) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  GtkWidget* before = gtk_button_new_with_label("before");
  gtk_box_append(GTK_BOX(box), before);
  const GRef<GObject> picker = backend_.create_node_widgets(
      "qor.picker", PickerProps{{"Note", "Idea", "To-do", "Later"}, 1, true, PickerStyle::DropDown},
      31);
  GtkWidget* drop_down = GTK_WIDGET(picker.get());
  ASSERT_TRUE(GTK_IS_DROP_DOWN(drop_down));
  gtk_box_append(GTK_BOX(box), drop_down);
  window_ = show_in_window(box);
  ASSERT_TRUE(activate(window_));
  ASSERT_TRUE(gtk_widget_grab_focus(before));
  settle();

  struct Opening {
    std::string_view way;
    guint chosen_from_outside;  // GTK_INVALID_LIST_POSITION: keep the choice
    std::string_view focused;   // the option the list opens on
    guint picked;               // what Down, Return then chooses
  };
  const std::vector<Opening> openings = {
      {"first opening", GTK_INVALID_LIST_POSITION, "Idea", 2},
      {"after a pick in the list", GTK_INVALID_LIST_POSITION, "To-do", 3},
      {"after a choice made outside the list", 0, "Note", 1},
      {"after the last option was chosen outside", 3, "Later", 3},
  };
  bool first = true;
  for (const Opening& opening : openings) {
    SCOPED_TRACE(opening.way);
    if (opening.chosen_from_outside != GTK_INVALID_LIST_POSITION) {
      backend_.update_node_widgets(
          picker.get(), qor_core::native_kind_of("qor.picker"), "qor.picker",
          PickerUpdate{PickerUpdate::Selected{opening.chosen_from_outside}}, nullptr);
      qor_testing::pump_until([] { return pending_picker_updates() == 0; }, 5s);
      settle();
      ASSERT_EQ(gtk_drop_down_get_selected(GTK_DROP_DOWN(drop_down)), opening.chosen_from_outside);
    }
    if (first) {
      ASSERT_TRUE(press("Tab"));
      first = false;
    }
    ASSERT_TRUE(qor_testing::pump_until(
        [&] { return focus() != nullptr && gtk_widget_is_ancestor(focus(), drop_down); }, 3s))
        << focus_text();
    settle();
    ASSERT_TRUE(press("space"));
    ASSERT_TRUE(qor_testing::pump_until([&] { return shown_popover(drop_down) != nullptr; }, 3s))
        << "the list did not open";
    EXPECT_TRUE(
        qor_testing::pump_until([&] { return focused_option(drop_down) == opening.focused; }, 3s))
        << focus_text();
    settle();
    EXPECT_EQ(focused_option(drop_down), opening.focused) << "once settled: " << focus_text();
    ASSERT_TRUE(press("Down"));
    settle();
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(qor_testing::pump_until([&] { return shown_popover(drop_down) == nullptr; }, 3s));
    settle();
    EXPECT_EQ(gtk_drop_down_get_selected(GTK_DROP_DOWN(drop_down)), opening.picked);
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::drop_down_focus_gui_test
