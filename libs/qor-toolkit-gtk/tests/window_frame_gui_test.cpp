// The frame of a window without a compositor (the test display has none): the pixels
// libadwaita's frame gives, drawn without its window-sized inset shadows.
#include "shell/window_frame.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "painted_frames_fixture.hpp"
#include "qor_testing/gui_environment.hpp"

namespace qor_toolkit_gtk::window_frame_gui_test {
namespace {

struct Picture {
  std::string nodes;  // the window's render nodes, serialized
  int width = 0;
  int height = 0;
  std::vector<guchar> pixels;  // B, G, R, A
};

Picture picture_of(GtkWidget* window) {
  GdkPaintable* paintable = gtk_widget_paintable_new(window);
  Picture picture;
  picture.width = gdk_paintable_get_intrinsic_width(paintable);
  picture.height = gdk_paintable_get_intrinsic_height(paintable);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, picture.width, picture.height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  g_object_unref(paintable);
  // A window that draws nothing gives no node; the picture then keeps its size but has no nodes
  // and no pixels.
  if (node == nullptr) return picture;
  // The text form names each node's type, which lets the test search for "inset-shadow".
  GBytes* serialized = gsk_render_node_serialize(node);
  picture.nodes.assign(static_cast<const char*>(g_bytes_get_data(serialized, nullptr)),
                       g_bytes_get_size(serialized));
  g_bytes_unref(serialized);
  // The window's own renderer is used, so it has to be realized by now. The null viewport means
  // the node's own bounds.
  GdkTexture* texture =
      gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, nullptr);
  gsk_render_node_unref(node);
  // Widening the first factor makes the whole product a size_t. Rows are packed at four bytes per
  // pixel, which the index arithmetic in first_difference relies on.
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
  gdk_texture_download(texture, picture.pixels.data(), static_cast<gsize>(picture.width) * 4);
  g_object_unref(texture);
  return picture;
}

// The first pixel that differs by more than rounding, as "x,y", or "" when none does.
std::string first_difference(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  for (std::size_t at = 0; at < a.pixels.size(); ++at) {
    // Works channel by channel and tolerates a difference of 2. The bytes are widened to int so
    // that the subtraction can go below zero.
    if (std::abs(int{a.pixels[at]} - int{b.pixels[at]}) > 2) {
      const std::size_t pixel = at / 4;
      // In a picture 320 wide, byte 1290 belongs to pixel 322, which is reported as "2,1".
      return std::to_string(pixel % a.width) + "," + std::to_string(pixel / a.width);
    }
  }
  return "";
}

struct FrameCase {
  const char* name;
  bool backdrop;
  AdwColorScheme scheme;
};

class SolidFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(SolidFrame, LooksAsLibadwaitasWithoutWindowSizedShadows) {
  AdwStyleManager* style = adw_style_manager_get_default();
  const AdwColorScheme scheme_before = adw_style_manager_get_color_scheme(style);
  adw_style_manager_set_color_scheme(style, GetParam().scheme);
  GtkWidget* window = adw_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 200);
  adw_window_set_content(ADW_WINDOW(window), gtk_label_new("Framed"));
  // Installed before the window is presented, so that its first frame is already drawn with these
  // rules.
  install_solid_frame_css_once();
  gtk_window_present(GTK_WINDOW(window));
  // The window asks for a width of 320, so passing 100 shows that it has been given a real size.
  ASSERT_TRUE(qor_testing::pump_until([window] { return gtk_widget_get_width(window) > 100; }));
  // Gives the window the look of one without focus; FALSE adds the flag without clearing the
  // others.
  if (GetParam().backdrop) gtk_widget_set_state_flags(window, GTK_STATE_FLAG_BACKDROP, FALSE);
  run_painted_frames(window);
  // GTK puts this class on a window whose frame it draws itself without compositor shadows.
  // Cleaning up comes before the skip, because GTEST_SKIP returns from the test.
  if (!gtk_widget_has_css_class(window, "solid-csd")) {
    gtk_window_destroy(GTK_WINDOW(window));
    adw_style_manager_set_color_scheme(style, scheme_before);
    GTEST_SKIP() << "a compositor draws this display's frames";
  }
  const Picture ours = picture_of(window);
  // The same window is pictured again with the rules off, so the frame's styling is what differs.
  // The frames run in between let the change be painted, and the rules are turned back on for the
  // next case.
  set_solid_frame_css_enabled(false);
  run_painted_frames(window);
  const Picture theirs = picture_of(window);
  set_solid_frame_css_enabled(true);
  gtk_window_destroy(GTK_WINDOW(window));
  adw_style_manager_set_color_scheme(style, scheme_before);

  // Makes sure the replaced frame really had such shadows; otherwise their absence in the other
  // picture would prove nothing.
  EXPECT_NE(theirs.nodes.find("inset-shadow"), std::string::npos) << "the frame replaced";
  EXPECT_EQ(ours.nodes.find("inset-shadow"), std::string::npos);
  ASSERT_GT(ours.width, 10);
  EXPECT_EQ(first_difference(ours, theirs), "");
}

// The case names become part of the test names, where GoogleTest accepts letters, digits and
// underscores, hence "light_backdrop".
INSTANTIATE_TEST_SUITE_P(
    States, SolidFrame,
    testing::Values(FrameCase{"light", false, ADW_COLOR_SCHEME_FORCE_LIGHT},
                    FrameCase{"light_backdrop", true, ADW_COLOR_SCHEME_FORCE_LIGHT},
                    FrameCase{"dark", false, ADW_COLOR_SCHEME_FORCE_DARK},
                    FrameCase{"dark_backdrop", true, ADW_COLOR_SCHEME_FORCE_DARK}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qor_toolkit_gtk::window_frame_gui_test
