// Plain GTK still leaves the focus on a widget hidden or taken out of its window until the
// window's next frame is drawn, and only then moves it: off a hidden widget to the nearest widget
// around that takes the focus itself, a split pane here (RemovedWidgetFocus).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gtk_behaviour_fixture.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk::gtk_behaviour_focus_gui_test {
namespace {

// A window holding a button above a split pane whose start is a focused entry.
class GtkBehaviourFocus : public PlainGtkTest {
 protected:
  void SetUp() override {
    gtk_paned_set_start_child(GTK_PANED(paned_), entry_.get());
    gtk_paned_set_end_child(GTK_PANED(paned_), gtk_button_new_with_label("Beside"));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), gtk_button_new_with_label("Above"));
    gtk_box_append(GTK_BOX(box), paned_);
    window_ = show_in_window(box);
    ASSERT_TRUE(gtk_widget_grab_focus(entry_.get()));
    ASSERT_TRUE(wait_for_frames(window_, 1));
    text_ = focus_of(window_);
    ASSERT_TRUE(text_ != nullptr && gtk_widget_is_ancestor(text_, entry_.get()));
  }

  GtkWidget* paned_ = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
  qor_core::GRef<GtkWidget> entry_ = qor_core::GRef<GtkWidget>::retain(gtk_entry_new());
  GtkWidget* window_ = nullptr;
  GtkWidget* text_ = nullptr;
};

TEST_F(GtkBehaviourFocus, AHiddenFocusStaysUntilTheFrameIsDrawnThenGoesToTheSplitPaneAround) {
  if (fixed_here(GtkCorrection::RemovedWidgetFocus)) GTEST_SKIP() << "not needed on this GTK";
  gtk_widget_set_visible(entry_.get(), FALSE);
  EXPECT_EQ(focus_of(window_), text_) << no_longer_message(
      "RemovedWidgetFocus", "keeps the focus on a hidden widget until the next frame is drawn");

  ASSERT_TRUE(wait_for_frames(window_, 1));
  EXPECT_EQ(focus_of(window_), paned_)
      << no_longer_message("RemovedWidgetFocus",
                           "moves a hidden focus to the split pane around it once the frame is "
                           "drawn")
      << "\nthe focus: " << focus_description(focus_of(window_));
}

TEST_F(GtkBehaviourFocus, AFocusTakenOutOfTheWindowStaysThereUntilTheFrameIsDrawn) {
  if (fixed_here(GtkCorrection::RemovedWidgetFocus)) GTEST_SKIP() << "not needed on this GTK";
  gtk_paned_set_start_child(GTK_PANED(paned_), nullptr);
  EXPECT_EQ(focus_of(window_), text_) << no_longer_message(
      "RemovedWidgetFocus", "keeps the focus on a widget taken out until the next frame is drawn");

  ASSERT_TRUE(wait_for_frames(window_, 1));
  GtkWidget* focus = focus_of(window_);
  EXPECT_TRUE(focus != nullptr && gtk_widget_get_root(focus) == GTK_ROOT(window_))
      << "the focus: " << focus_description(focus);
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_focus_gui_test
