// A plain GTK viewport still brings the focus into view as the focus moves, from where the focused
// widget was laid out last (ViewportFocusScroll): a control focused before its first layout is
// left out of view, while one laid out already is scrolled to.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "gtk_behaviour_fixture.hpp"

namespace qor_toolkit_gtk::gtk_behaviour_scrolling_gui_test {
namespace {

class GtkBehaviourScrolling : public PlainGtkTest {
 protected:
  // A window 200 pixels high over a column of 40 buttons in a scrolled viewport, at the top.
  void SetUp() override {
    scrolled_ = gtk_scrolled_window_new();
    column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    for (int i = 0; i < 40; ++i) {
      gtk_box_append(GTK_BOX(column_), gtk_button_new_with_label(std::to_string(i).c_str()));
    }
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled_), column_);
    window_ = show_in_window(scrolled_, 300, 200);
    ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_height(column_) > 400; }));
    ASSERT_EQ(offset(), 0.0);
  }

  double offset() const {
    return gtk_adjustment_get_value(
        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled_)));
  }
  // Whether the widget lies wholly inside the scrolled area's view.
  bool in_view(GtkWidget* widget) const {
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget, scrolled_, &bounds)) return false;
    return bounds.origin.y >= 0 &&
           bounds.origin.y + bounds.size.height <= gtk_widget_get_height(scrolled_);
  }

  GtkWidget* scrolled_ = nullptr;
  GtkWidget* column_ = nullptr;
  GtkWidget* window_ = nullptr;
};

TEST_F(GtkBehaviourScrolling, AControlFocusedBeforeItsFirstLayoutIsLeftOutOfView) {
  if (fixed_here(GtkCorrection::ViewportFocusScroll)) GTEST_SKIP() << "not needed on this GTK";
  GtkWidget* added = gtk_button_new_with_label("added");
  gtk_box_append(GTK_BOX(column_), added);
  ASSERT_TRUE(gtk_widget_grab_focus(added));
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_height(added) > 0; }));
  // A scroll started in any of these frames, even an animated one, has moved the view by then.
  ASSERT_TRUE(wait_for_frames(window_, 3));
  EXPECT_EQ(offset(), 0.0) << no_longer_message("ViewportFocusScroll",
                                                "leaves a widget focused before its first layout "
                                                "out of a viewport's view");
  EXPECT_FALSE(in_view(added));
}

// What shows the viewport follows the focus at all here: a control laid out already is scrolled
// into view.
TEST_F(GtkBehaviourScrolling, AControlLaidOutAlreadyIsScrolledIntoView) {
  GtkWidget* far = gtk_widget_get_last_child(column_);
  ASSERT_FALSE(in_view(far));
  ASSERT_TRUE(gtk_widget_grab_focus(far));
  EXPECT_TRUE(qor_testing::pump_until([&] { return in_view(far); })) << "at offset " << offset();
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_scrolling_gui_test
