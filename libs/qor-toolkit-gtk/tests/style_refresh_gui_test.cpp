// A window's styles refreshed on a real shown window: the property set in one frame and taken back
// in the next, once however often asked and whatever changes before those frames, asked of every
// shown window by a style sheet added to the display or a widget's rule that styles something,
// and, for a window not realized yet, from its first frame on. Once refreshed, a widget's style is
// the one made from the style sheets on the display now.
#include "corrections/style_refresh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "style_compare_fixture.hpp"
#include "painted_frames_fixture.hpp"
#include "qor_testing/gui_environment.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk::style_refresh_gui_test {
namespace {

constexpr const char* kRefreshClass = "qor-style-refresh";

class StyleRefresh : public testing::Test {
 protected:
  void SetUp() override {
    gtk_box_append(GTK_BOX(content_), label_);
    window_ = show(content_);
    run_painted_frames(window_);
    painted_ = g_signal_connect(gtk_widget_get_frame_clock(window_), "after-paint",
                                G_CALLBACK(&record_frame), this);
  }
  void TearDown() override {
    g_signal_handler_disconnect(gtk_widget_get_frame_clock(window_), painted_);
    gtk_window_destroy(GTK_WINDOW(window_));
  }

  static GtkWidget* show(GtkWidget* child) {
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), child);
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(window) != FALSE; }));
    return window;
  }

  // Whether the window had the class as each frame was drawn.
  static void record_frame(GdkFrameClock*, gpointer self) noexcept {
    auto* test = static_cast<StyleRefresh*>(self);
    test->frames_.push_back(gtk_widget_has_css_class(test->window_, kRefreshClass) != FALSE);
    if (test->frames_.back() && test->on_frame_with_the_class) test->on_frame_with_the_class();
  }
  // Until a frame was drawn without the class after one with it: the property taken back.
  bool refreshed() {
    return qor_testing::pump_until([&] {
      const auto set = std::find(frames_.begin(), frames_.end(), true);
      return set != frames_.end() && std::find(set, frames_.end(), false) != frames_.end();
    });
  }
  long frames_with_the_class() const { return std::count(frames_.begin(), frames_.end(), true); }

  GtkWidget* content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* label_ = gtk_label_new("Styled");
  GtkWidget* window_ = nullptr;
  gulong painted_ = 0;
  std::vector<bool> frames_;
  std::function<void()> on_frame_with_the_class;
};

TEST_F(StyleRefresh, TheWindowTakesThePropertyForOneFrameAndGivesItBack) {
  refresh_compared_styles(GTK_WINDOW(window_));
  refresh_compared_styles(GTK_WINDOW(window_));  // asked again before its frame: once
  ASSERT_TRUE(refreshed());
  run_painted_frames(window_);
  EXPECT_EQ(frames_with_the_class(), 1);
  EXPECT_TRUE(frames_.front()) << "set in the first frame after it was asked";
  EXPECT_FALSE(gtk_widget_has_css_class(window_, kRefreshClass));
}

TEST_F(StyleRefresh, AStyleSheetAddedToTheDisplayRefreshesEveryShownWindow) {
  add_display_css("label.qor-style-refresh-test { margin: 1px; }");
  ASSERT_TRUE(refreshed());
  run_painted_frames(window_);
  EXPECT_EQ(frames_with_the_class(), 1);
  EXPECT_FALSE(gtk_widget_has_css_class(window_, kRefreshClass));
}

// Each refresh restyles every widget of the window twice: rules loaded before its first frame
// share one, and so do rules loaded while the property is set, which the frame taking it back
// restyles for.
TEST_F(StyleRefresh, AnyNumberOfRuleChangesBeforeItsFramesCostOneRefresh) {
  std::vector<GtkWidget*> boxes;
  for (int i = 0; i < 3; ++i) {
    boxes.push_back(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_box_append(GTK_BOX(content_), boxes.back());
    apply_css(boxes.back(), qor_core::Rgba{0.1 * i, 0, 0, 1}, false, 4);
  }
  apply_css(boxes[0], qor_core::Rgba{0, 1, 0, 1}, false, 0);
  add_display_css("label.qor-style-refresh-test { margin: 2px; }");
  on_frame_with_the_class = [&] {
    on_frame_with_the_class = nullptr;
    apply_css(boxes[1], qor_core::Rgba{0, 0, 1, 1}, false, 0);
  };
  ASSERT_TRUE(refreshed());
  run_painted_frames(window_);
  EXPECT_EQ(frames_with_the_class(), 1);
}

TEST_F(StyleRefresh, ARuleWithNothingToStyleAsksForNone) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(content_), box);
  apply_css(box, std::nullopt, true, 0);
  run_painted_frames(window_, 3);
  EXPECT_EQ(frames_with_the_class(), 0);
}

TEST_F(StyleRefresh, AWindowAskedBeforeItIsRealizedIsRefreshedFromItsFirstFrame) {
  GtkWidget* window = gtk_window_new();
  gtk_window_set_child(GTK_WINDOW(window), gtk_label_new("Later"));
  refresh_compared_styles(GTK_WINDOW(window));
  std::vector<bool> frames;
  gtk_window_present(GTK_WINDOW(window));  // realized, its first frame still to come
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  const gulong painted = qor_core::connect(clock, "after-paint", [&frames, window](GdkFrameClock*) {
    frames.push_back(gtk_widget_has_css_class(window, kRefreshClass) != FALSE);
  });
  EXPECT_TRUE(qor_testing::pump_until([&] { return frames.size() >= 2 && !frames.back(); }));
  EXPECT_EQ(frames, (std::vector<bool>{true, false}));
  g_signal_handler_disconnect(clock, painted);
  gtk_window_destroy(GTK_WINDOW(window));
}

// GTK keeps a widget's style while the one made afresh has equal values: a rule repeated by a
// sheet added later would go on being compared with the style made from the first. Refreshed,
// the label's style is the one made from both sheets, where the later one's rule wins.
TEST_F(StyleRefresh, AWidgetTakesTheStyleMadeFromTheSheetsOnTheDisplayNow) {
  if (!style_sources_kept()) return expect_passes_with_style_sources();
  const DisplayCss first("label.qor-style-refresh-test { margin-left: 3px; }");
  gtk_widget_add_css_class(label_, "qor-style-refresh-test");
  run_painted_frames(window_);
  ASSERT_NE(style_sources(label_).find("margin-left: 3px; /* <data>:1:"), std::string::npos)
      << style_sources(label_);

  add_display_css("\n\nlabel.qor-style-refresh-test { margin-left: 3px; }",
                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  ASSERT_TRUE(refreshed());
  EXPECT_NE(style_sources(label_).find("margin-left: 3px; /* <data>:3:"), std::string::npos)
      << style_sources(label_);
}

}  // namespace
}  // namespace qor_toolkit_gtk::style_refresh_gui_test
