// A window's styles refreshed on a real shown window: the property set in one frame and taken back
// in the next, once however often asked, and asked of every shown window by a style sheet added
// to the display.
#include "widgets/style_refresh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qor_testing/gui_environment.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk::style_refresh_gui_test {
namespace {

constexpr const char* kRefreshClass = "qor-style-refresh";

class StyleRefresh : public testing::Test {
 protected:
  void SetUp() override {
    window_ = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window_), gtk_label_new("Styled"));
    gtk_window_present(GTK_WINDOW(window_));
    ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(window_) != FALSE; }));
    settle();
    clock_ = gtk_widget_get_frame_clock(window_);
    painted_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(&record_frame), this);
  }
  void TearDown() override {
    g_signal_handler_disconnect(clock_, painted_);
    gtk_window_destroy(GTK_WINDOW(window_));
  }

  // Whether the window had the class as each frame was drawn.
  static void record_frame(GdkFrameClock*, gpointer self) noexcept {
    auto* test = static_cast<StyleRefresh*>(self);
    test->frames_.push_back(gtk_widget_has_css_class(test->window_, kRefreshClass) != FALSE);
  }
  // Until no frame has come for a while.
  static void settle() {
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(150));
  }
  // Until a frame was drawn without the class after one with it: the property taken back.
  bool refreshed() {
    return qor_testing::pump_until([&] {
      return frames_.size() >= 2 && frames_.front() && !frames_.back();
    });
  }
  long frames_with_the_class() const { return std::count(frames_.begin(), frames_.end(), true); }

  GtkWidget* window_ = nullptr;
  GdkFrameClock* clock_ = nullptr;
  gulong painted_ = 0;
  std::vector<bool> frames_;
};

TEST_F(StyleRefresh, TheWindowTakesThePropertyForOneFrameAndGivesItBack) {
  refresh_compared_styles(GTK_WINDOW(window_));
  refresh_compared_styles(GTK_WINDOW(window_));  // asked again before its frame: once
  ASSERT_TRUE(refreshed());
  settle();
  EXPECT_EQ(frames_with_the_class(), 1);
  EXPECT_FALSE(gtk_widget_has_css_class(window_, kRefreshClass));
}

TEST_F(StyleRefresh, AStyleSheetAddedToTheDisplayRefreshesEveryShownWindow) {
  add_display_css("label.qor-style-refresh-test { margin: 1px; }");
  ASSERT_TRUE(refreshed());
  settle();
  EXPECT_EQ(frames_with_the_class(), 1);
  EXPECT_FALSE(gtk_widget_has_css_class(window_, kRefreshClass));
}

}  // namespace
}  // namespace qor_toolkit_gtk::style_refresh_gui_test
