// The SVG paintable and the SVG rasteriser on real documents: reported sizes, the tint, the
// stretch to the requested box, and the load failures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "qor_testing/capture_log.hpp"
#include "qor_testing/temp_dir.hpp"
#include "vector/svg_paintable.hpp"

namespace qor_toolkit_gtk::svg_paintable_gui_test {
namespace {

namespace fs = std::filesystem;

struct Pixel {
  int r, g, b, a;  // straight (not premultiplied) 0-255
};

// The paintable drawn at width × height onto a cairo image, as the cairo renderer draws it on
// a display of the given scale (the image then has scale × as many pixels each way).
class Drawn {
 public:
  Drawn(GdkPaintable* paintable, int width, int height, int scale = 1)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale)) {
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (node != nullptr) {
      cairo_t* cr = cairo_create(surface_);
      cairo_scale(cr, scale, scale);
      gsk_render_node_draw(node, cr);
      cairo_destroy(cr);
      gsk_render_node_unref(node);
    }
    cairo_surface_flush(surface_);
  }
  ~Drawn() { cairo_surface_destroy(surface_); }

  Pixel at(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const auto word = *reinterpret_cast<const std::uint32_t*>(
        data + y * cairo_image_surface_get_stride(surface_) + x * 4);
    const int a = static_cast<int>(word >> 24);
    const auto straight = [a](std::uint32_t c) {
      return a == 0 ? 0 : static_cast<int>(std::lround((c & 0xFF) * 255.0 / a));
    };
    return {straight(word >> 16), straight(word >> 8), straight(word), a};
  }

 private:
  cairo_surface_t* surface_;
};

class SvgPaintable : public testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& document) {
    const fs::path path = dir_.path() / name;
    std::ofstream(path) << document;
    return path;
  }
  // A black rectangle over the left half of a `width` × `height` document.
  fs::path half_black(int width, int height) {
    return write("half.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='" +
                                 std::to_string(width) + "' height='" + std::to_string(height) +
                                 "'><rect width='" + std::to_string(width / 2) + "' height='" +
                                 std::to_string(height) + "' fill='black'/></svg>");
  }

  qor_testing::TempDir dir_;
};

TEST_F(SvgPaintable, ReportsItsOwnOrFittedSize) {
  const fs::path path = half_black(24, 16);
  const auto fitted = load_svg(path, std::nullopt, true, 20);
  ASSERT_TRUE(fitted);
  GdkPaintable* paintable = GDK_PAINTABLE(fitted->get());
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(paintable), "QorSvgPaintable");
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(paintable), 20);
  EXPECT_EQ(gdk_paintable_get_intrinsic_height(paintable), 14);  // 13.33 raised
  EXPECT_DOUBLE_EQ(gdk_paintable_get_intrinsic_aspect_ratio(paintable), 1.5);
  EXPECT_EQ(gdk_paintable_get_flags(paintable), GDK_PAINTABLE_STATIC_SIZE);
  const auto own = load_svg(path, std::nullopt, false, 20);
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(GDK_PAINTABLE(own->get())), 24);
  EXPECT_EQ(gdk_paintable_get_intrinsic_height(GDK_PAINTABLE(own->get())), 16);
}

TEST_F(SvgPaintable, ViewBoxStandsInForAMissingSize) {
  const auto boxed =
      load_svg(write("box.svg", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 48 48'/>"),
               std::nullopt, false, 0);
  ASSERT_TRUE(boxed);
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(GDK_PAINTABLE(boxed->get())), 48);
  EXPECT_EQ(gdk_paintable_get_intrinsic_height(GDK_PAINTABLE(boxed->get())), 48);
  EXPECT_FALSE(load_svg(write("none.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"),
                        std::nullopt, false, 0));
  EXPECT_FALSE(
      load_svg(write("empty.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='0' height='5'/>"),
               std::nullopt, false, 0));
}

TEST_F(SvgPaintable, TintColoursShapesAndKeepsTransparency) {
  const auto tinted = load_svg(half_black(20, 20), qor_core::Rgba{1, 0, 0, 0.5}, false, 0);
  ASSERT_TRUE(tinted);
  const Drawn drawn(GDK_PAINTABLE(tinted->get()), 20, 20);
  const Pixel shape = drawn.at(5, 10);
  EXPECT_EQ(shape.r, 255);
  EXPECT_EQ(shape.g, 0);
  EXPECT_EQ(shape.b, 0);
  EXPECT_NEAR(shape.a, 128, 1);
  EXPECT_EQ(drawn.at(15, 10).a, 0);
  // Re-tinting in place changes the next drawing.
  set_svg_tint(GDK_PAINTABLE(tinted->get()), std::nullopt);
  const Pixel plain = Drawn(GDK_PAINTABLE(tinted->get()), 20, 20).at(5, 10);
  EXPECT_EQ(plain.r, 0);
  EXPECT_EQ(plain.a, 255);
}

// Drawings are kept between snapshots; each must still follow the box, the tint and the
// display scale of the one asking.
TEST_F(SvgPaintable, KeptDrawingsFollowTheBoxTintAndScale) {
  // The shape's edge falls inside a pixel at scale 1 and on a pixel boundary at scale 2.
  const auto loaded = load_svg(write("edge.svg",
                                     "<svg xmlns='http://www.w3.org/2000/svg' width='20' "
                                     "height='20'><rect width='10.5' height='20'/></svg>"),
                               qor_core::Rgba{0, 0, 1, 1}, false, 0);
  ASSERT_TRUE(loaded);
  GdkPaintable* paintable = GDK_PAINTABLE(loaded->get());
  const struct Case {
    const char* what;
    int side;
    int scale;
    std::optional<qor_core::Rgba> tint;
    int inside;  // a device pixel column wholly inside the shape, then one wholly past its edge
    int past;
    int blue;
  } cases[] = {
      {"first drawing", 20, 1, qor_core::Rgba{0, 0, 1, 1}, 9, 11, 255},
      {"same again", 20, 1, qor_core::Rgba{0, 0, 1, 1}, 9, 11, 255},
      {"larger box", 40, 1, qor_core::Rgba{0, 0, 1, 1}, 20, 21, 255},
      {"back to the first box", 20, 1, qor_core::Rgba{0, 0, 1, 1}, 9, 11, 255},
      // Rasterised at the display's scale, not enlarged from one pixel per unit: device pixel
      // 20 is wholly covered.
      {"double scale", 20, 2, qor_core::Rgba{0, 0, 1, 1}, 20, 21, 255},
      {"another tint", 20, 1, qor_core::Rgba{0, 1, 0, 1}, 9, 11, 0},
      {"no tint", 20, 1, std::nullopt, 9, 11, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_svg_tint(paintable, c.tint);
    const Drawn drawn(paintable, c.side, c.side, c.scale);
    const int row = c.side * c.scale / 2;
    const Pixel inside = drawn.at(c.inside, row);
    EXPECT_EQ(inside.a, 255);
    EXPECT_EQ(inside.b, c.blue);
    EXPECT_EQ(inside.g, c.tint && c.tint->green > 0 ? 255 : 0);
    EXPECT_EQ(drawn.at(c.past, row).a, 0);
  }
}

TEST_F(SvgPaintable, StretchesToTheRequestedBoxAndDrawsNothingWhenEmpty) {
  const auto paintable = load_svg(half_black(50, 50), std::nullopt, false, 0);
  const Drawn wide(GDK_PAINTABLE(paintable->get()), 100, 50);
  EXPECT_EQ(wide.at(45, 25).a, 255);  // the left half now reaches x = 50
  EXPECT_EQ(wide.at(55, 25).a, 0);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(GDK_PAINTABLE(paintable->get()), snapshot, 0, 50);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  EXPECT_EQ(node, nullptr);
  if (node != nullptr) gsk_render_node_unref(node);
}

TEST_F(SvgPaintable, CurrentPathIsComparedAsWritten) {
  const fs::path path = half_black(10, 10);
  const auto paintable = load_svg(path, std::nullopt, false, 0);
  GdkPaintable* p = GDK_PAINTABLE(paintable->get());
  EXPECT_TRUE(is_current_svg(p, path));
  EXPECT_FALSE(is_current_svg(p, path.parent_path() / "." / path.filename()));
  EXPECT_FALSE(is_current_svg(nullptr, path));
}

TEST_F(SvgPaintable, LoadFailuresAreLoggedOnce) {
  qor_testing::CaptureLog log;
  const fs::path broken = write("broken.svg", "<svg xmlns='http://www.w3.org/2000/svg'");
  EXPECT_FALSE(load_svg(broken, std::nullopt, false, 0));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind(
                "WARN  qor_toolkit_gtk::vector: SVG load failed for " + broken.string() + ": ", 0),
            0u)
      << log.lines()[0];
  EXPECT_FALSE(load_svg(fs::path("bad\xff.svg"), std::nullopt, false, 0));
  EXPECT_EQ(log.lines().size(), 1u);  // not UTF-8: refused without a message
}

TEST(SvgPixbuf, RasterisesAtTheTargetSize) {
  const std::string document =
      "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='12'><rect width='24' "
      "height='12'/></svg>";
  const auto pixbuf = load_svg_pixbuf(
      std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()), 80);
  ASSERT_TRUE(pixbuf);
  EXPECT_EQ(gdk_pixbuf_get_width(GDK_PIXBUF(pixbuf->get())), 80);
  EXPECT_EQ(gdk_pixbuf_get_height(GDK_PIXBUF(pixbuf->get())), 40);
  const std::string junk = "not an svg";
  EXPECT_FALSE(load_svg_pixbuf(
      std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()), 80));
  EXPECT_FALSE(load_svg_pixbuf({}, 80));
}

}  // namespace
}  // namespace qor_toolkit_gtk::svg_paintable_gui_test
