// A plain GTK menu bar still moves the keyboard focus as the menu bar's corrections assume: its
// item takes the focus from a text field as the pointer enters it (MenuBarEnterFocus), and a menu
// of the bar that closes leaves the focus on the bar's item, not in the field the user was typing
// in (MenuBarCloseFocus). Driven with real keys and pointer (xdotool) on the window holding the X
// input focus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "gtk_behaviour_fixture.hpp"  // after gtest: Xlib defines None
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk::gtk_behaviour_menu_bar_focus_gui_test {
namespace {

using qor_core::GRef;

bool xdotool(const std::string& arguments) {
  return std::system(("xdotool " + arguments).c_str()) == 0;
}

bool move_pointer_to(const qor_testing::XPoint& at) {
  return xdotool("mousemove --window " + std::to_string(at.window) + " " + std::to_string(at.x) +
                 " " + std::to_string(at.y));
}

class GtkBehaviourMenuBar : public PlainGtkTest {
 protected:
  // A window of a menu bar (File, Edit) over a text field that holds the focus, the pointer
  // resting outside the window.
  void SetUp() override {
    const auto file = GRef<GMenu>::adopt(g_menu_new());
    g_menu_append(file.get(), "Close", "win.close");
    const auto edit = GRef<GMenu>::adopt(g_menu_new());
    g_menu_append(edit.get(), "Copy", "win.copy");
    const auto model = GRef<GMenu>::adopt(g_menu_new());
    g_menu_append_submenu(model.get(), "File", G_MENU_MODEL(file.get()));
    g_menu_append_submenu(model.get(), "Edit", G_MENU_MODEL(edit.get()));
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    bar_ = gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(model.get()));
    gtk_box_append(GTK_BOX(column), bar_);
    field_ = gtk_entry_new();
    gtk_box_append(GTK_BOX(column), field_);
    window_ = show_in_window(column, 400, 300);
    const std::optional<qor_testing::XPoint> corner = qor_testing::x_point_of(window_, 1, 1);
    ASSERT_TRUE(corner.has_value());
    ASSERT_TRUE(move_pointer_to({corner->window, corner->x + 40, corner->y + 40}));
    ASSERT_TRUE(activate(window_));
    ASSERT_TRUE(gtk_widget_grab_focus(field_));
    file_item_ = gtk_widget_get_first_child(bar_);
    ASSERT_NE(file_item_, nullptr);
    ASSERT_TRUE(qor_testing::pump_until([&] { return in_field(); }));
  }

  bool in_field() const {
    GtkWidget* focus = focus_of(window_);
    return focus != nullptr && gtk_widget_is_ancestor(focus, field_);
  }
  bool in_a_menu() const {
    GtkWidget* focus = focus_of(window_);
    return focus != nullptr && gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) != nullptr;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* bar_ = nullptr;
  GtkWidget* field_ = nullptr;
  GtkWidget* file_item_ = nullptr;
};

TEST_F(GtkBehaviourMenuBar, AnItemThePointerEntersTakesTheFocus) {
  if (fixed_here(GtkCorrection::MenuBarEnterFocus)) GTEST_SKIP() << "not needed on this GTK";
  const std::optional<qor_testing::XPoint> on_item = qor_testing::x_point_of(file_item_);
  ASSERT_TRUE(on_item.has_value());
  ASSERT_TRUE(move_pointer_to(*on_item));
  // Once the entering is handled, GTK has moved the focus, or it keeps it where it was.
  ASSERT_TRUE(qor_testing::pump_until([&] {
    return (gtk_widget_get_state_flags(file_item_) & GTK_STATE_FLAG_PRELIGHT) != 0;
  })) << "the pointer did not reach the item";
  ASSERT_TRUE(wait_for_frames(window_, 1));
  EXPECT_EQ(focus_of(window_), file_item_)
      << focus_description(focus_of(window_)) << "\n"
      << no_longer_message("MenuBarEnterFocus",
                           "gives the keyboard focus to a menu bar's item the pointer enters");
}

TEST_F(GtkBehaviourMenuBar, AClosedMenuLeavesTheFocusOnTheBarsItem) {
  if (fixed_here(GtkCorrection::MenuBarCloseFocus)) GTEST_SKIP() << "not needed on this GTK";
  // F10 opens the bar's first menu from the field.
  ASSERT_TRUE(xdotool("key --clearmodifiers F10"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return in_a_menu(); }))
      << focus_description(focus_of(window_));
  ASSERT_TRUE(xdotool("key --clearmodifiers Escape"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return !in_a_menu(); }))
      << focus_description(focus_of(window_));
  ASSERT_TRUE(wait_for_frames(window_, 1));
  EXPECT_FALSE(in_field()) << focus_description(focus_of(window_)) << "\n"
                           << no_longer_message("MenuBarCloseFocus",
                                                "leaves the focus off the field it was in as a "
                                                "menu of the bar closes");
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_menu_bar_focus_gui_test
