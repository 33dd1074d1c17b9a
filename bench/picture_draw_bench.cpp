// The main thread's CPU for drawing decoded pictures, with whatever renderer GSK_RENDERER names,
// the framework's picture against a hand-written one: a GtkPicture showing
// gdk_texture_new_for_pixbuf of the pixbuf gdk-pixbuf decodes in this process. The pictures: a
// 1920 x 1080 PNG, the same with a gradient of transparency, a 4000 x 2000 JPEG and a 122-byte
// SVG declaring 4096 x 2048.
//
// `first_draw`: a picture of 400 x 600 in a 400 x 600 window. The hand-written side times setting
// a new texture and the frame that draws it; the framework's side times everything its picture
// does on the main thread from a new source of the bytes until the frame that draws the image,
// the decoder's answer and whatever the picture does with it included (not the decode, which a
// decoder process does on a worker's behalf). Each iteration draws a new texture object, so that
// nothing a renderer keeps of an earlier one is reused.
//
// `later_draws`: a page of six pictures of 400 x 300, each of its own texture, in a scrolled
// window of 400 x 600 moved one pixel a frame: the time of one such frame once every picture is
// shown. `tiny` (a 1 x 1 PNG) is the cost of the page itself.
//
// Run the rows alternating: --benchmark_repetitions=N --benchmark_enable_random_interleaving.
// Needs DISPLAY (an Xvfb).

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "images/picture_paintable.hpp"
#include "images/picture_source.hpp"
#include "painted_window.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/props.hpp"

namespace {

using qor_core::GRef;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

Bytes bytes_of(const std::string& text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// A picture of gradients with some texture, saved by gdk-pixbuf as `type`; with `alpha`, its
// transparency a gradient too.
Bytes photo(int width, int height, const char* type, bool alpha = false) {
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
  return bytes_of(std::string(saved.get(), size));
}

const Bytes& png_1080() {
  static const Bytes bytes = photo(1920, 1080, "png");
  return bytes;
}

const Bytes& png_1080_alpha() {
  static const Bytes bytes = photo(1920, 1080, "png", true);
  return bytes;
}

const Bytes& jpeg_4000() {
  static const Bytes bytes = photo(4000, 2000, "jpeg");
  return bytes;
}

const Bytes& svg_4096() {
  static const Bytes bytes =
      bytes_of("<svg xmlns='http://www.w3.org/2000/svg' width='4096' height='2048'>"
               "<rect width='4096' height='2048' fill='#36c'/></svg>");
  return bytes;
}

const Bytes& tiny() {
  static const Bytes bytes = photo(1, 1, "png");
  return bytes;
}

// The pixbuf a hand-written program decodes in its own process.
GRef<GdkPixbuf> hand_decoded(const Bytes& bytes) {
  const auto loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  gdk_pixbuf_loader_write(loader.get(), bytes->data(), bytes->size(), nullptr);
  gdk_pixbuf_loader_close(loader.get(), nullptr);
  return GRef<GdkPixbuf>::retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

enum class Side : std::uint8_t { Hand, Framework };

// Pictures of one side: made, given their image, and settled.
class Pictures {
 public:
  Pictures(Side side, Bytes bytes) : side_(side), bytes_(std::move(bytes)) {
    if (side_ == Side::Hand) pixbuf_ = hand_decoded(bytes_);
  }
  Pictures(const Pictures&) = delete;
  Pictures& operator=(const Pictures&) = delete;
  ~Pictures() {
    for (GtkWidget* picture : made_) qor_toolkit_gtk::forget_picture(picture);
  }

  bool ok() const { return side_ == Side::Framework || pixbuf_ != nullptr; }

  GtkWidget* make() {
    if (side_ == Side::Hand) return gtk_picture_new();
    GtkWidget* picture = qor_toolkit_gtk::build_picture(qor_core::ImageProps{});
    made_.push_back(picture);
    return picture;
  }

  // Gives the picture its image: at once on the hand-written side, through a decode on the
  // framework's.
  void show(GtkWidget* picture) const {
    if (side_ == Side::Hand) {
      const auto texture = GRef<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(pixbuf_.get()));
      gtk_picture_set_paintable(GTK_PICTURE(picture), GDK_PAINTABLE(texture.get()));
      return;
    }
    qor_toolkit_gtk::update_picture(
        GTK_PICTURE(picture),
        qor_core::ImageUpdate{qor_core::ImageSourceUpdate{qor_core::ImageBytes{bytes_}}});
  }

  // Whether every picture shows its image as it will stay: nothing still on its way.
  static bool settled(std::span<GtkWidget* const> pictures) {
    for (GtkWidget* picture : pictures) {
      if (gtk_picture_get_paintable(GTK_PICTURE(picture)) == nullptr) return false;
    }
    return qor_toolkit_gtk::picture_scales_in_flight() == 0;
  }

 private:
  Side side_;
  Bytes bytes_;
  GRef<GdkPixbuf> pixbuf_;
  std::vector<GtkWidget*> made_;
};

// The renderer the window draws with, as the row's label: GDK falls back to cairo where GL fails.
void label_renderer(benchmark::State& state, const qor_bench::PaintedWindow& window) {
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.window));
  state.SetLabel(renderer != nullptr ? G_OBJECT_TYPE_NAME(renderer) : "no renderer");
}

// Whether the row can run: a display to draw on and a picture gdk-pixbuf decodes; otherwise the
// row is skipped, with the reason.
bool can_draw(benchmark::State& state, const Pictures& pictures) {
  if (!qor_bench::have_display()) {
    state.SkipWithError("no display: run under Xvfb with DISPLAY set");
    return false;
  }
  if (!pictures.ok()) {
    state.SkipWithError("gdk-pixbuf does not decode the picture");
    return false;
  }
  return true;
}

// Runs the main context until the pictures are settled and a frame after that was painted.
void until_drawn_settled(const qor_bench::PaintedWindow& window,
                         std::span<GtkWidget* const> pictures) {
  while (!Pictures::settled(pictures)) g_main_context_iteration(nullptr, TRUE);
  const std::uint64_t settled_at = *window.frames;
  while (*window.frames == settled_at) g_main_context_iteration(nullptr, TRUE);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void first_draw(benchmark::State& state, const Bytes& (*bytes)(), Side side) {
  Pictures pictures(side, bytes());
  if (!can_draw(state, pictures)) return;
  GtkWidget* picture = pictures.make();
  gtk_widget_set_size_request(picture, 400, 600);
  const qor_bench::PaintedWindow window(picture);
  const std::array<GtkWidget*, 1> shown{picture};
  label_renderer(state, window);
  for (auto _ : state) {
    const double before = thread_seconds();
    pictures.show(picture);
    until_drawn_settled(window, shown);
    state.SetIterationTime(thread_seconds() - before);
    gtk_picture_set_paintable(GTK_PICTURE(picture), nullptr);
    window.next_frame();
  }
}

constexpr int kPagePictures = 6;

void later_draws(benchmark::State& state, const Bytes& (*bytes)(), Side side) {
  Pictures pictures(side, bytes());
  if (!can_draw(state, pictures)) return;
  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  std::array<GtkWidget*, kPagePictures> shown{};
  for (GtkWidget*& picture : shown) {
    picture = pictures.make();
    gtk_widget_set_size_request(picture, 400, 300);
    gtk_box_append(GTK_BOX(page), picture);
  }
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), page);
  const qor_bench::PaintedWindow window(scrolled);
  label_renderer(state, window);
  for (GtkWidget* picture : shown) pictures.show(picture);
  until_drawn_settled(window, shown);
  GtkAdjustment* moved = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
  for (auto _ : state) {
    const double room = gtk_adjustment_get_upper(moved) - gtk_adjustment_get_page_size(moved);
    const double next = gtk_adjustment_get_value(moved) + 1;
    const double before = thread_seconds();
    gtk_adjustment_set_value(moved, next > room ? 0 : next);
    window.next_frame();
    state.SetIterationTime(thread_seconds() - before);
  }
}

void timed(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK_CAPTURE(first_draw, png_1080/hand, png_1080, Side::Hand)->Apply(timed);
BENCHMARK_CAPTURE(first_draw, png_1080/framework, png_1080, Side::Framework)->Apply(timed);
BENCHMARK_CAPTURE(first_draw, png_1080_alpha/hand, png_1080_alpha, Side::Hand)->Apply(timed);
BENCHMARK_CAPTURE(first_draw, png_1080_alpha/framework, png_1080_alpha, Side::Framework)
    ->Apply(timed);
BENCHMARK_CAPTURE(first_draw, jpeg_4000/hand, jpeg_4000, Side::Hand)->Apply(timed);
BENCHMARK_CAPTURE(first_draw, jpeg_4000/framework, jpeg_4000, Side::Framework)->Apply(timed);
BENCHMARK_CAPTURE(first_draw, svg_4096/hand, svg_4096, Side::Hand)->Apply(timed);
BENCHMARK_CAPTURE(first_draw, svg_4096/framework, svg_4096, Side::Framework)->Apply(timed);

BENCHMARK_CAPTURE(later_draws, tiny/hand, tiny, Side::Hand)->Apply(timed);
BENCHMARK_CAPTURE(later_draws, tiny/framework, tiny, Side::Framework)->Apply(timed);
BENCHMARK_CAPTURE(later_draws, png_1080/hand, png_1080, Side::Hand)->Apply(timed);
BENCHMARK_CAPTURE(later_draws, png_1080/framework, png_1080, Side::Framework)->Apply(timed);
BENCHMARK_CAPTURE(later_draws, png_1080_alpha/hand, png_1080_alpha, Side::Hand)->Apply(timed);
BENCHMARK_CAPTURE(later_draws, png_1080_alpha/framework, png_1080_alpha, Side::Framework)
    ->Apply(timed);
BENCHMARK_CAPTURE(later_draws, jpeg_4000/hand, jpeg_4000, Side::Hand)->Apply(timed);
BENCHMARK_CAPTURE(later_draws, jpeg_4000/framework, jpeg_4000, Side::Framework)->Apply(timed);
BENCHMARK_CAPTURE(later_draws, svg_4096/hand, svg_4096, Side::Hand)->Apply(timed);
BENCHMARK_CAPTURE(later_draws, svg_4096/framework, svg_4096, Side::Framework)->Apply(timed);

}  // namespace
