// The main thread's CPU for the first draw of a decoded picture, with whatever renderer
// GSK_RENDERER names: a 1920 x 1080 PNG, a 4000 x 2000 JPEG and a 122-byte SVG declaring
// 4096 x 2048, each decoded by a decoder process, shown by a picture in a 400 x 600 window.
// `as_decoded`: the texture shares the decoded pixels (what an image kept for encoding holds),
// which the renderer converts at its first use; `ready_to_draw`: the texture a picture gets,
// converted on the worker. Each iteration draws a new texture object, so that nothing a
// renderer keeps of an earlier one is reused. The time is the main thread's CPU time.
//
// Needs DISPLAY (an Xvfb).

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>

#include "images/image_codecs.hpp"
#include "images/image_decoder.hpp"
#include "painted_window.hpp"
#include "qor_core/gobject.hpp"

namespace {

using qor_core::GRef;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A picture of gradients with some texture, saved by gdk-pixbuf as `type`; with `alpha`, its
// transparency a gradient too.
std::string photo(int width, int height, const char* type, bool alpha = false) {
  const auto held =
      GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height));
  GdkPixbuf* pixbuf = held.get();
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      guchar* p = pixels + y * stride + x * channels;
      p[0] = static_cast<guchar>(x * 255 / width);
      p[1] = static_cast<guchar>(y * 255 / height);
      p[2] = static_cast<guchar>((x * 7 + y * 13) & 0xFF);
      if (alpha) p[3] = static_cast<guchar>(128 + x * 127 / width);
    }
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
  const qor_core::GOwned<gchar> saved(buffer);
  return std::string(saved.get(), size);
}

const std::string& png_1080() {
  static const std::string bytes = photo(1920, 1080, "png");
  return bytes;
}

const std::string& png_1080_alpha() {
  static const std::string bytes = photo(1920, 1080, "png", true);
  return bytes;
}

const std::string& jpeg_4000() {
  static const std::string bytes = photo(4000, 2000, "jpeg");
  return bytes;
}

const std::string& svg_4096() {
  static const std::string bytes =
      "<svg xmlns='http://www.w3.org/2000/svg' width='4096' height='2048'>"
      "<rect width='4096' height='2048' fill='#36c'/></svg>";
  return bytes;
}

// Makes a new texture object over the same pixels for each draw.
class TextureSource {
 public:
  TextureSource(const qor_toolkit_gtk::DecodedImage& image, qor_toolkit_gtk::DecodedUse use)
      : use_(use), width_(image.info.width), height_(image.info.height) {
    if (use == qor_toolkit_gtk::DecodedUse::Kept) {
      pixbuf_ = image.pixbuf;
      return;
    }
    const gsize size = gsize(width_) * height_ * 4;
    auto* pixels = static_cast<guchar*>(g_malloc(size));
    gdk_texture_download(image.texture.get(), pixels, gsize(width_) * 4);
    bytes_.reset(g_bytes_new_take(pixels, size));
  }

  GRef<GdkTexture> make() const {
    if (use_ == qor_toolkit_gtk::DecodedUse::Kept) {
      return GRef<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(pixbuf_.get()));
    }
    return GRef<GdkTexture>::adopt(gdk_memory_texture_new(width_, height_, GDK_MEMORY_DEFAULT,
                                                          bytes_.get(), gsize(width_) * 4));
  }

 private:
  qor_toolkit_gtk::DecodedUse use_;
  int width_;
  int height_;
  GRef<GdkPixbuf> pixbuf_;
  qor_core::GOwned<GBytes> bytes_;
};

void first_draw(benchmark::State& state, const std::string& (*bytes)(),
                qor_toolkit_gtk::DecodedUse use) {
  if (!qor_bench::have_display()) {
    state.SkipWithError("no display: run under Xvfb with DISPLAY set");
    return;
  }
  std::optional<TextureSource> source;
  {
    const auto decoded = qor_toolkit_gtk::decode_untrusted_image(
        bytes_of(bytes()), qor_toolkit_gtk::kDecoderLimits, nullptr, use);
    if (!decoded.ok()) {
      state.SkipWithError(decoded.error().c_str());
      return;
    }
    source.emplace(decoded.value(), use);
  }
  GtkWidget* picture = gtk_picture_new();
  gtk_widget_set_size_request(picture, 400, 600);
  const qor_bench::PaintedWindow window(picture);
  for (auto _ : state) {
    const GRef<GdkTexture> texture = source->make();
    gtk_picture_set_paintable(GTK_PICTURE(picture), GDK_PAINTABLE(texture.get()));
    const double before = thread_seconds();
    window.next_frame();
    state.SetIterationTime(thread_seconds() - before);
    gtk_picture_set_paintable(GTK_PICTURE(picture), nullptr);
    window.next_frame();
  }
}

void picture_first_draw(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->UseManualTime();
}

using Use = qor_toolkit_gtk::DecodedUse;
BENCHMARK_CAPTURE(first_draw, png_1080_as_decoded, png_1080, Use::Kept)->Apply(picture_first_draw);
BENCHMARK_CAPTURE(first_draw, png_1080_ready_to_draw, png_1080, Use::Drawn)
    ->Apply(picture_first_draw);
BENCHMARK_CAPTURE(first_draw, png_1080_alpha_as_decoded, png_1080_alpha, Use::Kept)
    ->Apply(picture_first_draw);
BENCHMARK_CAPTURE(first_draw, png_1080_alpha_ready_to_draw, png_1080_alpha, Use::Drawn)
    ->Apply(picture_first_draw);
BENCHMARK_CAPTURE(first_draw, jpeg_4000_as_decoded, jpeg_4000, Use::Kept)
    ->Apply(picture_first_draw);
BENCHMARK_CAPTURE(first_draw, jpeg_4000_ready_to_draw, jpeg_4000, Use::Drawn)
    ->Apply(picture_first_draw);
BENCHMARK_CAPTURE(first_draw, svg_4096_as_decoded, svg_4096, Use::Kept)->Apply(picture_first_draw);
BENCHMARK_CAPTURE(first_draw, svg_4096_ready_to_draw, svg_4096, Use::Drawn)
    ->Apply(picture_first_draw);

}  // namespace
