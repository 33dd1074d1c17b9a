// SVG bytes rasterised through gdk-pixbuf at a size asked for, drawn as a decoder draws bytes
// from outside (here, in this process, within what a fuzzer affords, so that an input takes
// milliseconds; the decoder process has tests of its own), and the same bytes as a file loaded
// into the SVG paintable and drawn at icon size. No crash, no leak, sizes within what was asked
// and within the caps. A document whose drawing costs more than a fuzzer affords is parsed, not
// drawn (svg_fuzzing.hpp).

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "../svg_fuzzing.hpp"
#include "images/image_codecs.hpp"
#include "vector/svg_paintable.hpp"

namespace {

constexpr int kTarget = 80;
constexpr int kIcon = 20;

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

// Render nodes need GTK's types, which GTK registers only once it has a display.
bool have_gtk() {
  static const bool initialised = gtk_init_check();
  return initialised;
}

// The file the paintable loads each document from: a file in memory, rewritten for each input
// (a file on disk costs milliseconds an input to truncate and write).
class DocumentFile {
 public:
  DocumentFile() : fd_(::memfd_create("qor-fuzz-svg", MFD_CLOEXEC)) {
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  const std::filesystem::path& hold(std::span<const std::uint8_t> bytes) const {
    std::size_t written = 0;
    if (::ftruncate(fd_, 0) != 0) std::abort();
    while (written < bytes.size()) {
      const ssize_t n = ::pwrite(fd_, bytes.data() + written, bytes.size() - written,
                                 static_cast<off_t>(written));
      if (n <= 0) std::abort();
      written += static_cast<std::size_t>(n);
    }
    return path_;
  }

 private:
  int fd_;
  std::filesystem::path path_;
};

void check_document(std::span<const std::uint8_t> bytes) {
  const std::optional<std::uint64_t> pixels = qor_fuzz::fuzz_drawing_pixels(bytes);
  if (pixels) {
    const std::int32_t side = qor_fuzz::fuzz_drawing_side(*pixels, kTarget);
    if (const auto pixbuf = qor_toolkit_gtk::load_svg_pixbuf(bytes, side)) {
      GdkPixbuf* p = GDK_PIXBUF(pixbuf->get());
      if (gdk_pixbuf_get_width(p) > side + 1 || gdk_pixbuf_get_height(p) > side + 1) {
        std::abort();
      }
    }
    if (const auto decoded = qor_toolkit_gtk::decode_image_bytes(bytes, *pixels)) {
      const qor_core::ImageInfo& info = decoded->info;
      // Within the limit, but for the side of a pixel that a drawing of extreme shape keeps.
      if (info.width < 1 || info.height < 1 ||
          std::uint64_t(info.width) * std::uint64_t(info.height) >
              *pixels + qor_toolkit_gtk::kMaxImageSide) {
        std::abort();
      }
    }
  }
  static const DocumentFile file;
  const auto paintable =
      qor_toolkit_gtk::load_svg(file.hold(bytes), qor_core::Rgba{1, 0, 0, 0.5}, true, kIcon);
  if (paintable) {
    GdkPaintable* p = GDK_PAINTABLE(paintable->get());
    if (gdk_paintable_get_intrinsic_width(p) > kIcon + 1 ||
        gdk_paintable_get_intrinsic_height(p) > kIcon + 1) {
      std::abort();
    }
    if (pixels && have_gtk()) draw(p);
  }
}

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return qor_fuzz::kSvgRendererLeaks; }

// The first document loads the image modules, starts GTK (whose font map reads the font
// configuration on a thread of its own) and fills the font caches: done here, before the first
// input, whose time it would take, and whose allocations kept for the process would make
// libFuzzer run it twice and check for leaks. So is the symbolizer started.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static constexpr std::uint8_t kWarmUp[] =
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 8 4'><defs><linearGradient id='g'>"
      "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>"
      "</defs><rect width='8' height='4' fill='url(#g)' opacity='0.5'/><text y='4'>Qq</text>"
      "</svg>";
  qor_fuzz::start_symbolizer();
  (void)have_gtk();
  check_document(std::span(kWarmUp, sizeof kWarmUp - 1));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_document(std::span(data, size));
  return 0;
}
