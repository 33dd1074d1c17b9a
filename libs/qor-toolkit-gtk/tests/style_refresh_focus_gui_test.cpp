// The property a window's style refresh sets for one frame changes what every widget's style
// holds and nothing drawn: a focused entry whose cursor sits where left-to-right text meets
// right-to-left text, with the split cursor on, draws its two carets to the same pixels in the
// frame that sets it. The entries are active (the X input focus on their window) for their carets
// to be drawn.
#include "corrections/style_refresh.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "backend/window_capture.hpp"
#include "capture_fixture.hpp"
#include "input_test_support.hpp"
#include "style_compare_fixture.hpp"
#include "painted_frames_fixture.hpp"
#include "qor_testing/scoped_env.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk::style_refresh_focus_gui_test {
namespace {

using qor_core::Bytes;

constexpr const char* kRefreshClass = "qor-style-refresh";
// Left-to-right text around right-to-left text; the cursor at 4 sits where the two meet.
constexpr const char* kBothDirections = "abc \u05d0\u05d1\u05d2 def";
constexpr int kWhereDirectionsMeet = 4;

// GTK's settings for the test's scope: both carets drawn where the directions meet, steadily, and
// no transition drawing a frame between two styles.
class CaretSettings {
 public:
  CaretSettings() {
    g_object_get(settings_, "gtk-split-cursor", &split_, "gtk-cursor-blink", &blink_,
                 "gtk-enable-animations", &animations_, nullptr);
    g_object_set(settings_, "gtk-split-cursor", TRUE, "gtk-cursor-blink", FALSE,
                 "gtk-enable-animations", FALSE, nullptr);
  }
  ~CaretSettings() {
    g_object_set(settings_, "gtk-split-cursor", split_, "gtk-cursor-blink", blink_,
                 "gtk-enable-animations", animations_, nullptr);
  }
  CaretSettings(const CaretSettings&) = delete;
  CaretSettings& operator=(const CaretSettings&) = delete;

 private:
  GtkSettings* settings_ = gtk_settings_get_default();
  gboolean split_ = FALSE;
  gboolean blink_ = FALSE;
  gboolean animations_ = FALSE;
};

// How many pixels of two pictures of one size differ.
int differing_pixels(const Bytes& a, const Bytes& b) {
  const capture_testing::DecodedPng first(a);
  const capture_testing::DecodedPng second(b);
  if (!first.ok() || !second.ok() || first.width() != second.width() ||
      first.height() != second.height()) {
    return -1;
  }
  int differing = 0;
  for (int y = 0; y < first.height(); ++y) {
    for (int x = 0; x < first.width(); ++x) differing += first.pixel(x, y) != second.pixel(x, y);
  }
  return differing;
}

class StyleRefreshCarets : public InputTest {
 protected:
  Bytes capture() {
    auto png = capture_window_png(window_);
    EXPECT_TRUE(png.ok()) << png.error();
    return png.ok() ? png.value() : Bytes{};
  }

  const qor_testing::ScopedEnv own_size_{"QOR_CAPTURE_SCALE", std::nullopt};
  const CaretSettings settings_;
  GtkWidget* window_ = nullptr;
};

TEST_F(StyleRefreshCarets, AnEntryDrawsBothCaretsToTheSamePixelsInTheFrameThatSetsTheProperty) {
  GtkWidget* plain = gtk_entry_new();
  GtkWidget* coloured = gtk_entry_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  for (GtkWidget* entry : {plain, coloured}) {
    gtk_editable_set_text(GTK_EDITABLE(entry), kBothDirections);
    gtk_box_append(GTK_BOX(box), entry);
  }
  // Its text in a colour of its own, not the window's.
  apply_foreground_css(coloured, qor_core::Rgba{0.8, 0.1, 0.1, 1});
  window_ = show_in_window(box, 320, 120);
  ASSERT_TRUE(activate(window_));

  for (GtkWidget* entry : {plain, coloured}) {
    SCOPED_TRACE(entry == plain ? "in the window's colour" : "in a colour of its own");
    ASSERT_TRUE(gtk_widget_grab_focus(entry));
    gtk_editable_set_position(GTK_EDITABLE(entry), kWhereDirectionsMeet);
    run_painted_frames(window_, 3);
    const Bytes before = capture();
    {
      // The entry draws a second caret there: in another colour, it shows.
      const DisplayCss other("window.qor-caret-probe { -gtk-secondary-caret-color: #00ff00; }");
      gtk_widget_add_css_class(window_, "qor-caret-probe");
      run_painted_frames(window_);
      ASSERT_GT(differing_pixels(before, capture()), 0) << "no second caret drawn";
      gtk_widget_remove_css_class(window_, "qor-caret-probe");
    }
    run_painted_frames(window_);

    std::optional<Bytes> while_set;
    const gulong capturing =
        qor_core::connect(gtk_widget_get_frame_clock(window_), "after-paint", [&](GdkFrameClock*) {
          if (!while_set && gtk_widget_has_css_class(window_, kRefreshClass)) {
            while_set = capture();
          }
        });
    refresh_compared_styles(GTK_WINDOW(window_));
    const bool refreshed = qor_testing::pump_until(
        [&] { return while_set && !gtk_widget_has_css_class(window_, kRefreshClass); });
    g_signal_handler_disconnect(gtk_widget_get_frame_clock(window_), capturing);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(differing_pixels(before, *while_set), 0);
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::style_refresh_focus_gui_test
