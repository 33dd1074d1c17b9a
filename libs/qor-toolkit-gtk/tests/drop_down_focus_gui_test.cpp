// A drop-down's list opens with the keyboard focus on the chosen option, the first time as every
// later time, also after the choice changed while the list was closed, and Return picks the
// focused option wherever the pointer rests: driven with real keys and pointer (xdotool) on the
// window holding the X input focus.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "input_test_support.hpp"  // after gtest: Xlib defines None
#include "qor_core/gobject.hpp"
#include "qor_core/native_kind.hpp"
#include "qor_core/props.hpp"
#include "qor_core/update_records.hpp"
#include "widgets/input_widgets.hpp"
#include "widgets/widget_descendants.hpp"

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

bool move_pointer_to(const qor_testing::XPoint& at) {
  return std::system(("xdotool mousemove --window " + std::to_string(at.window) + " " +
                      std::to_string(at.x) + " " + std::to_string(at.y))
                         .c_str()) == 0;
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

// The row of the open list showing `option`; null when none is built.
GtkWidget* row_showing(GtkWidget* popover, std::string_view option) {
  GtkWidget* list =
      popover != nullptr ? first_descendant_of_type(popover, GTK_TYPE_LIST_VIEW) : nullptr;
  if (list == nullptr) return nullptr;
  for (GtkWidget* row = gtk_widget_get_first_child(list); row != nullptr;
       row = gtk_widget_get_next_sibling(row)) {
    GtkWidget* label = first_label_under(row);
    if (label != nullptr && gtk_label_get_text(GTK_LABEL(label)) == option) return row;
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

// Where the pointer is as the keys work in the list. GTK selects the row under a resting pointer
// when the list is laid out again (the first key after the rows are built does it), and that
// selection must not be what Return picks.
enum class Pointer {
  WhereTheListOpens,     // resting just under the closed drop-down: the list opens under it
  MovedOntoFirstOption,  // moved onto the first option once the list is open
  Away,                  // off the window
};

// Tab reaches the drop-down, Space opens its list on the chosen option, Down moves to the next
// one and Return picks it; each opening, the first included, starts on the option chosen then,
// also when it was chosen from outside the list while it was closed, and picks the focused
// option also with the pointer on another one.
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
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_height(drop_down) > 0; }, 3s));
  const std::optional<qor_testing::XPoint> corner = qor_testing::x_point_of(window_, 0.99, 0.99);
  // A little below the drop-down, where the first rows of its list appear.
  const std::optional<qor_testing::XPoint> under = qor_testing::x_point_of(drop_down, 0.5, 1.8);
  ASSERT_TRUE(corner.has_value() && under.has_value());

  struct Opening {
    std::string_view way;
    guint chosen_from_outside;  // GTK_INVALID_LIST_POSITION: keep the choice
    Pointer pointer;
    std::string_view focused;  // the option the list opens on
    guint picked;              // what Down, Return then chooses
  };
  const std::vector<Opening> openings = {
      {"first opening", GTK_INVALID_LIST_POSITION, Pointer::WhereTheListOpens, "Idea", 2},
      {"after a pick in the list", GTK_INVALID_LIST_POSITION, Pointer::MovedOntoFirstOption,
       "To-do", 3},
      {"after a choice made outside the list", 0, Pointer::Away, "Note", 1},
      {"after the last option was chosen outside", 3, Pointer::Away, "Later", 3},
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
    if (opening.pointer != Pointer::MovedOntoFirstOption) {
      ASSERT_TRUE(move_pointer_to(opening.pointer == Pointer::Away ? *corner : *under));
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
    if (opening.pointer == Pointer::MovedOntoFirstOption) {
      GtkWidget* first_option = row_showing(shown_popover(drop_down), "Note");
      ASSERT_NE(first_option, nullptr);
      const std::optional<qor_testing::XPoint> on_it = qor_testing::x_point_of(first_option);
      ASSERT_TRUE(on_it.has_value());
      ASSERT_TRUE(move_pointer_to(*on_it));
      // The row under the pointer is selected; the focus stays where it was.
      EXPECT_TRUE(qor_testing::pump_until(
          [&] {
            return (gtk_widget_get_state_flags(first_option) & GTK_STATE_FLAG_SELECTED) != 0;
          },
          3s));
    }
    settle();
    EXPECT_EQ(focused_option(drop_down), opening.focused) << "once settled: " << focus_text();
    ASSERT_TRUE(press("Down"));
    settle();
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(qor_testing::pump_until([&] { return shown_popover(drop_down) == nullptr; }, 3s));
    settle();
    // The next opening starts from this pick.
    ASSERT_EQ(gtk_drop_down_get_selected(GTK_DROP_DOWN(drop_down)), opening.picked);
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::drop_down_focus_gui_test
