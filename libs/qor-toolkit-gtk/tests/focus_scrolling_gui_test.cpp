// A scroll node brings the widget that takes the focus inside it into view once the frame is laid
// out, on a real shown window: down to a control below the view, back up to one above it, and
// not at all for one already in view.
#include <gtest/gtest.h>

#include "input_test_support.hpp"
#include "qor_core/props.hpp"

namespace qor_toolkit_gtk::focus_scrolling_gui_test {
namespace {

using FocusScrolling = InputTest;

constexpr int kViewHeight = 200;
constexpr int kContentHeight = 2000;
constexpr int kButtonHeight = 40;

struct Place {
  const char* name;
  int button_top;
  double value_before;
  double lowest;   // the least value that shows the whole button
  double highest;  // the most
};

TEST_F(FocusScrolling, TheFocusedControlIsBroughtIntoViewAfterTheLayout) {
  const Place places[] = {
      {"below the view", 1500, 0, 1500 + kButtonHeight - kViewHeight, 1500},
      {"above the view", 100, 1000, 100 + kButtonHeight - kViewHeight, 100},
      {"in view", 300, 250, 250, 250},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const qor_core::GRef<GObject> scroll =
        backend_.create_node_widgets("qor.scroll", qor_core::ScrollProps{}, 1);
    GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(scroll.get());
    GtkWidget* viewport = gtk_scrolled_window_get_child(scrolled);
    ASSERT_TRUE(GTK_IS_VIEWPORT(viewport));
    GtkWidget* content = gtk_viewport_get_child(GTK_VIEWPORT(viewport));
    ASSERT_TRUE(GTK_IS_FIXED(content));
    gtk_widget_set_size_request(content, 300, kContentHeight);
    GtkWidget* button = gtk_button_new_with_label("Go");
    gtk_widget_set_size_request(button, 100, kButtonHeight);
    gtk_fixed_put(GTK_FIXED(content), button, 0, place.button_top);
    GtkWidget* window = show_in_window(GTK_WIDGET(scrolled), 300, kViewHeight);
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(scrolled);
    ASSERT_TRUE(qor_testing::pump_until([&] {
      return gtk_adjustment_get_upper(vertical) >= kContentHeight &&
             gtk_adjustment_get_page_size(vertical) > 0;
    }));
    // The window's own size may differ by its decorations: the test asks for the view it got.
    const double page = gtk_adjustment_get_page_size(vertical);
    // The window gave its only control the focus as it was shown.
    gtk_window_set_focus(GTK_WINDOW(window), nullptr);
    gtk_adjustment_set_value(vertical, place.value_before);
    pump_a_little();

    ASSERT_TRUE(gtk_widget_grab_focus(button));
    ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), button);
    pump_a_little();
    const double value = gtk_adjustment_get_value(vertical);
    const double lowest = place.lowest + (kViewHeight - page);
    EXPECT_GE(value, std::min(lowest, place.value_before));
    EXPECT_LE(value, place.highest);
    if (place.value_before >= lowest && place.value_before <= place.highest) {
      EXPECT_EQ(value, place.value_before) << "a control in view moved the view";
    }
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::focus_scrolling_gui_test
