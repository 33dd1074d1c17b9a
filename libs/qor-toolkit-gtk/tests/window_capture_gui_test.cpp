// A widget of a shown window turned into PNG bytes, with and without a capture scale.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>

#include "backend/window_capture.hpp"
#include "capture_fixture.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::window_capture_gui_test {
namespace {

using capture_testing::DecodedPng;
using capture_testing::ShownWindow;
using Pixel = std::array<int, 4>;

TEST(WindowCapture, AWidgetWithNoWidthFails) {
  // Without a window the label has no allocation, so its width is 0 and the capture returns an
  // error instead of an image.
  const auto label = qor_core::GRef<GtkWidget>::retain(gtk_label_new("never shown"));
  EXPECT_EQ(capture_window_png(label.get()).error(), "zero-size window");
}

struct ScaleCase {
  const char* name;
  std::optional<const char*> scale;  // QOR_CAPTURE_SCALE, unset when none
  bool dark;
  int factor;                  // PNG size over widget size
  Pixel away_from_the_square;  // a pixel the drawing leaves untouched
};

// GoogleTest finds this function by argument type and prints the case's name in messages instead
// of its raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

class CaptureScales : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(CaptureScales, SizeAndBackgroundFollowTheScale) {
  const ScaleCase& c = GetParam();
  qor_testing::ScopedEnv env;
  if (c.scale) {
    env.set("QOR_CAPTURE_SCALE", *c.scale);
  } else {
    // The variable may be set in the environment the tests are started from, so the case without a
    // scale has to remove it.
    env.unset("QOR_CAPTURE_SCALE");
  }
  AdwStyleManager* style = adw_style_manager_get_default();
  // The colour scheme belongs to the whole process. It is set before the window is shown and put
  // back to the default at the end, so that it does not reach later cases.
  adw_style_manager_set_color_scheme(
      style, c.dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
  ShownWindow shown(capture_testing::red_corner_area(40, 20));
  // The child is captured and not the window, so the expected size is the area's 40 by 20 without
  // decorations.
  GtkWidget* area = gtk_window_get_child(shown.window());

  const auto png = capture_window_png(area);
  ASSERT_TRUE(png.ok()) << png.error();
  const DecodedPng decoded(png.value());
  ASSERT_TRUE(decoded.ok());
  // With a factor of 2 the image is 80 by 40; with a factor of 1 it stays 40 by 20.
  EXPECT_EQ(decoded.width(), 40 * c.factor);
  EXPECT_EQ(decoded.height(), 20 * c.factor);
  EXPECT_EQ(decoded.pixel(1, 1), (Pixel{255, 0, 0, 255}));
  // Two pixels in from the far corner: (38, 18) at factor 1 and (78, 38) at factor 2, both away
  // from the red corner.
  EXPECT_EQ(decoded.pixel(decoded.width() - 2, decoded.height() - 2), c.away_from_the_square);
  adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);
}

// A scale of 2 also fills the untouched pixels with an opaque light or dark background. Without a
// scale they stay transparent, and 5 gives the same result as no scale.
INSTANTIATE_TEST_SUITE_P(Scales, CaptureScales,
                         ::testing::Values(ScaleCase{"Unset", std::nullopt, false, 1, {0, 0, 0, 0}},
                                           ScaleCase{
                                               "TwoLight", "2", false, 2, {250, 250, 251, 255}},
                                           ScaleCase{"TwoDark", "2", true, 2, {34, 34, 38, 255}},
                                           ScaleCase{"FiveIsIgnored", "5", false, 1, {0, 0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The backend captures its main content, or the whole window around it.
TEST(WindowCapture, TheBackendCapturesItsMainContentAndItsWindow) {
  GtkBackend backend;
  // Both calls need main content first; until it is set they return an error value.
  EXPECT_EQ(backend.capture_window().error(), "no window");
  EXPECT_EQ(backend.capture_widget_window().error(), "no window");

  const auto loose = qor_core::GRef<GtkWidget>::retain(gtk_label_new("loose"));
  // This label is main content but has no root widget above it, so there is no surrounding window
  // to capture.
  backend.set_main_content(loose.get());
  EXPECT_EQ(backend.capture_widget_window().error(), "no window root");

  // Passing no value removes the variable, so the content's width of 40 can be compared without a
  // factor.
  qor_testing::ScopedEnv env("QOR_CAPTURE_SCALE", std::nullopt);
  ShownWindow shown(capture_testing::red_corner_area(40, 20));
  GtkWidget* area = gtk_window_get_child(shown.window());
  backend.set_main_content(area);
  const auto content = backend.capture_window();
  ASSERT_TRUE(content.ok()) << content.error();
  EXPECT_EQ(DecodedPng(content.value()).width(), 40);
  const auto whole = backend.capture_widget_window();
  ASSERT_TRUE(whole.ok()) << whole.error();
  // The window around the content can be wider than the content, so 40 is a lower bound here and
  // not an exact width.
  EXPECT_GE(DecodedPng(whole.value()).width(), 40);
}

}  // namespace
}  // namespace qor_toolkit_gtk::window_capture_gui_test
