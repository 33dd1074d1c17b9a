// SVG bytes rasterised through gdk-pixbuf at a size asked for, drawn as a decoder draws bytes
// from outside (within kFuzzPixels here, in this process, so that an input takes milliseconds;
// the decoder process has tests of its own), and the same bytes as a file loaded into the SVG
// paintable and drawn at icon size. No crash, no leak, sizes within what was asked and within
// the caps.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "images/image_codecs.hpp"
#include "images/svg_cost.hpp"
#include "vector/svg_paintable.hpp"

namespace {

constexpr int kTarget = 80;
constexpr int kIcon = 20;
constexpr std::uint64_t kFuzzPixels = std::uint64_t{1} << 16;

// The SVG library's filters cost what the pixel limit does not bound (a chain of blurs takes
// seconds at any size): a document with more layers than this is read for its cost, not drawn.
constexpr std::uint32_t kFuzzLayers = 2;

bool drawn_by_fuzzer(std::span<const std::uint8_t> bytes) {
  if (!qor_toolkit_gtk::is_svg_markup(bytes)) return true;
  const qor::Expected<qor_toolkit_gtk::SvgCost> cost = qor_toolkit_gtk::svg_cost(bytes);
  return cost.ok() && cost.value().layers <= kFuzzLayers;
}

void draw(GdkPaintable* paintable) {
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, kIcon, kIcon);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (node == nullptr) return;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIcon, kIcon);
  cairo_t* cr = cairo_create(surface);
  gsk_render_node_draw(node, cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  gsk_render_node_unref(node);
}

}  // namespace

// Text in a document reaches fontconfig through Pango, whose caches live for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The image libraries load their modules and caches on their first image: done here, before the
// first input, whose time it would otherwise take.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static constexpr std::uint8_t kSquare[] =
      "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4'/>"
      "</svg>";
  (void)qor_toolkit_gtk::decode_image_bytes(std::span(kSquare, sizeof kSquare - 1), kFuzzPixels);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!drawn_by_fuzzer(std::span(data, size))) return 0;
  if (const auto pixbuf = qor_toolkit_gtk::load_svg_pixbuf(std::span(data, size), kTarget)) {
    GdkPixbuf* p = GDK_PIXBUF(pixbuf->get());
    if (gdk_pixbuf_get_width(p) > kTarget + 1 || gdk_pixbuf_get_height(p) > kTarget + 1) {
      std::abort();
    }
  }
  if (const auto decoded =
          qor_toolkit_gtk::decode_image_bytes(std::span(data, size), kFuzzPixels)) {
    const qor_core::ImageInfo& info = decoded->info;
    // Within the limit, but for the side of a pixel that a drawing of extreme shape keeps.
    if (info.width < 1 || info.height < 1 ||
        std::uint64_t(info.width) * std::uint64_t(info.height) >
            kFuzzPixels + qor_toolkit_gtk::kMaxImageSide) {
      std::abort();
    }
  }
  static const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                            ("qor-fuzz-svg-" + std::to_string(getpid()) + ".svg");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto paintable = qor_toolkit_gtk::load_svg(file, qor_core::Rgba{1, 0, 0, 0.5}, true, kIcon);
  if (paintable) {
    GdkPaintable* p = GDK_PAINTABLE(paintable->get());
    if (gdk_paintable_get_intrinsic_width(p) > kIcon + 1 ||
        gdk_paintable_get_intrinsic_height(p) > kIcon + 1) {
      std::abort();
    }
    // Render nodes need GTK's types, which GTK registers only once it has a display.
    static const bool have_gtk = gtk_init_check();
    if (have_gtk) draw(p);
  }
  return 0;
}
