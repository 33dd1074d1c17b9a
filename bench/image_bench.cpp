// Images under the test display: decoding a PNG and a JPEG into a registry image, an icon-sized
// PNG and SVG and a photo-sized JPEG and PNG in this process and by a decoder process, a page of
// such pictures, what a GIF of 66,000 frames in 1 MB and an SVG of 16.7 million elements in 67 MB
// cost the main thread's check and the worker's, the GIF's decode, rendering a
// canvas image at the pixel cap, drawing a symbol's SVG paintable at 20 pixels (rendered afresh,
// and replayed from its kept drawing), and asking for an unchanged asset's cached icon. Each shape
// has its yardstick beside it: gdk-pixbuf decoding the same bytes from a stream, and librsvg
// rendering the same document at 20 pixels each time, plain and tinted.
//
// Needs DISPLAY (an Xvfb) and, for the PNG, QOR_BENCH_INPUTS (`run-peer-anchors --write DIR`).

#include <benchmark/benchmark.h>
#include <librsvg/rsvg.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "backend/canvas_exports.hpp"
#include "bench_inputs.hpp"
#include "images/icons.hpp"
#include "images/image_codecs.hpp"
#include "images/image_decoder.hpp"
#include "images/svg_cost.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/symbols.hpp"
#include "vector/svg_paintable.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kIcon = 20;

bool gtk_ready(benchmark::State& state) {
  static const bool ready = gtk_init_check();
  if (!ready) state.SkipWithError("no display: run under Xvfb with DISPLAY set");
  return ready;
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A 1920 × 1080 JPEG of a smooth gradient with some texture, as gdk-pixbuf saves it.
const std::string& jpeg_1080() {
  static const std::string bytes = [] {
    const auto held =
        qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1920, 1080));
    GdkPixbuf* pixbuf = held.get();
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < 1080; ++y) {
      for (int x = 0; x < 1920; ++x) {
        guchar* p = pixels + y * stride + x * 3;
        p[0] = static_cast<guchar>(x * 255 / 1919);
        p[1] = static_cast<guchar>(y * 255 / 1079);
        p[2] = static_cast<guchar>((x * 7 + y * 13) & 0xFF);
      }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "90", nullptr);
    const qor_core::GOwned<gchar> saved(buffer);
    return std::string(saved.get(), size);
  }();
  return bytes;
}

void decode_with_qor(benchmark::State& state, const std::string& bytes) {
  if (!qor_toolkit_gtk::decode_image_bytes(bytes_of(bytes))) {
    state.SkipWithError("the image does not decode");
    return;
  }
  for (auto _ : state) {
    auto image = qor_toolkit_gtk::decode_image_bytes(bytes_of(bytes));
    benchmark::DoNotOptimize(image->texture.get());
  }
}

void decode_with_gdk_pixbuf(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    const auto stream = qor_core::GRef<GInputStream>::adopt(g_memory_input_stream_new_from_data(
        bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
    const auto pixbuf = qor_core::GRef<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
    if (!pixbuf) {
      state.SkipWithError("gdk-pixbuf cannot decode the image");
      return;
    }
    benchmark::DoNotOptimize(pixbuf.get());
  }
}

void image_decode_png_512(benchmark::State& state) {
  if (auto file = qor_bench::read_input(state, "png_decode_512_rgba.png")) {
    decode_with_qor(state, *file);
  }
}
BENCHMARK(image_decode_png_512)->Unit(benchmark::kMicrosecond);

void yardstick_gdk_pixbuf_png_512(benchmark::State& state) {
  if (auto file = qor_bench::read_input(state, "png_decode_512_rgba.png")) {
    decode_with_gdk_pixbuf(state, *file);
  }
}
BENCHMARK(yardstick_gdk_pixbuf_png_512)->Unit(benchmark::kMicrosecond);

void image_decode_jpeg_1080(benchmark::State& state) { decode_with_qor(state, jpeg_1080()); }
BENCHMARK(image_decode_jpeg_1080)->Unit(benchmark::kMicrosecond);

void yardstick_gdk_pixbuf_jpeg_1080(benchmark::State& state) {
  decode_with_gdk_pixbuf(state, jpeg_1080());
}
BENCHMARK(yardstick_gdk_pixbuf_jpeg_1080)->Unit(benchmark::kMicrosecond);

// A picture of smooth gradients saved by gdk-pixbuf as `type`.
std::string gradient(int width, int height, const char* type) {
  const auto held =
      qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
  GdkPixbuf* pixbuf = held.get();
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      guchar* p = pixels + y * stride + x * 4;
      p[0] = static_cast<guchar>(x * 255 / width);
      p[1] = static_cast<guchar>(y * 255 / height);
      p[2] = static_cast<guchar>((x * 7 + y * 13) & 0xFF);
      p[3] = 255;
    }
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
  const qor_core::GOwned<gchar> saved(buffer);
  return std::string(saved.get(), size);
}

const std::string& png_48() {
  static const std::string bytes = gradient(48, 48, "png");
  return bytes;
}

const std::string& png_1080() {
  static const std::string bytes = gradient(1920, 1080, "png");
  return bytes;
}

const std::string& svg_48() {
  static const std::string bytes =
      "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48'><defs><linearGradient "
      "id='g'><stop offset='0' stop-color='#36c'/><stop offset='1' stop-color='#c63'/>"
      "</linearGradient></defs><circle cx='24' cy='24' r='20' fill='url(#g)'/><path "
      "d='M12 24h24M24 12v24' stroke='#fff' stroke-width='4'/></svg>";
  return bytes;
}

enum class Decoder : std::uint8_t {
  Ready = 0,       // a spare started long enough before to have loaded: images now and then
  BackToBack = 1,  // the spare started by the image before: a burst of images
  Cold = 2,        // started for the image
};

// Bytes from outside, decoded by a decoder process.
void decode_by_decoder(benchmark::State& state, const std::string& bytes, Decoder decoder) {
  qor_toolkit_gtk::DecoderLimits limits = qor_toolkit_gtk::kDecoderLimits;
  if (decoder == Decoder::Cold) limits.wall += std::chrono::milliseconds(1);  // no spare fits
  const auto first = qor_toolkit_gtk::decode_untrusted_image(bytes_of(bytes), limits);
  if (!first.ok()) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  for (auto _ : state) {
    if (decoder == Decoder::Ready) {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      state.ResumeTiming();
    }
    auto image = qor_toolkit_gtk::decode_untrusted_image(bytes_of(bytes), limits);
    benchmark::DoNotOptimize(image.value().texture.get());
  }
}

// Each size and format in this process (the yardstick: what bytes from outside cost before they
// went to a decoder process) and by a decoder process.
void image_in_process_png_48(benchmark::State& state) { decode_with_qor(state, png_48()); }
BENCHMARK(image_in_process_png_48)->Unit(benchmark::kMicrosecond);
void image_in_process_svg_48(benchmark::State& state) { decode_with_qor(state, svg_48()); }
BENCHMARK(image_in_process_svg_48)->Unit(benchmark::kMicrosecond);
// A JPEG of 1920 x 1080 in this process: image_decode_jpeg_1080 above.
void image_in_process_png_1080(benchmark::State& state) { decode_with_qor(state, png_1080()); }
BENCHMARK(image_in_process_png_1080)->Unit(benchmark::kMicrosecond);

void image_decoder(benchmark::State& state, const std::string& (*bytes)(), Decoder decoder) {
  decode_by_decoder(state, bytes(), decoder);
}
// The decoder works in another process: the time is the clock's, not this process's CPU.
void timed_by_the_clock(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMicrosecond)->UseRealTime();
}
BENCHMARK_CAPTURE(image_decoder, png_48_ready, png_48, Decoder::Ready)->Apply(timed_by_the_clock);
BENCHMARK_CAPTURE(image_decoder, png_48_back_to_back, png_48, Decoder::BackToBack)
    ->Apply(timed_by_the_clock);
BENCHMARK_CAPTURE(image_decoder, png_48_cold, png_48, Decoder::Cold)->Apply(timed_by_the_clock);
BENCHMARK_CAPTURE(image_decoder, svg_48_ready, svg_48, Decoder::Ready)->Apply(timed_by_the_clock);
BENCHMARK_CAPTURE(image_decoder, jpeg_1080_ready, jpeg_1080, Decoder::Ready)
    ->Apply(timed_by_the_clock);
BENCHMARK_CAPTURE(image_decoder, jpeg_1080_back_to_back, jpeg_1080, Decoder::BackToBack)
    ->Apply(timed_by_the_clock);
BENCHMARK_CAPTURE(image_decoder, png_1080_ready, png_1080, Decoder::Ready)
    ->Apply(timed_by_the_clock);

// A page of ordinary pictures from outside, decoded one after another and held together: eight
// icons (PNG and SVG) and four photos (JPEG and PNG), what two workers take in turn.
// `kept`: as an image kept for encoding; `drawn`: as a picture gets it, converted for drawing.
void image_decoder_page_of_12(benchmark::State& state, qor_toolkit_gtk::DecodedUse use) {
  const std::string* page[] = {&png_48(),    &svg_48(),   &png_48(),    &svg_48(),
                               &png_48(),    &svg_48(),   &png_48(),    &svg_48(),
                               &jpeg_1080(), &png_1080(), &jpeg_1080(), &png_1080()};
  for (auto _ : state) {
    std::vector<qor_toolkit_gtk::DecodedImage> held;
    for (const std::string* bytes : page) {
      auto image = qor_toolkit_gtk::decode_untrusted_image(
          bytes_of(*bytes), qor_toolkit_gtk::kDecoderLimits, nullptr, use);
      if (!image.ok()) {
        state.SkipWithError(image.error().c_str());
        return;
      }
      held.push_back(std::move(image).value());
    }
    benchmark::DoNotOptimize(held.data());
  }
}
BENCHMARK_CAPTURE(image_decoder_page_of_12, kept, qor_toolkit_gtk::DecodedUse::Kept)
    ->Apply(timed_by_the_clock);
BENCHMARK_CAPTURE(image_decoder_page_of_12, drawn, qor_toolkit_gtk::DecodedUse::Drawn)
    ->Apply(timed_by_the_clock);

// The scan of a document of a million declarations before its drawing (5 MB): what each part of
// the markup costs, read once.
void svg_cost_million_declarations(benchmark::State& state) {
  std::string document;
  for (int i = 0; i < 1'000'000; ++i) document += "<!a>";
  document += "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect/></svg>";
  for (auto _ : state) {
    const auto cost = qor_toolkit_gtk::svg_cost(bytes_of(document));
    benchmark::DoNotOptimize(cost.ok());
  }
}
BENCHMARK(svg_cost_million_declarations)->Unit(benchmark::kMillisecond);

// A GIF of a 2 × 2 canvas and as many 2 × 2 frames as fit in 1,000,000 bytes (66,665).
const std::string& gif_many_frames() {
  static const std::string bytes = [] {
    std::string gif("GIF89a\x02\x00\x02\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff", 19);
    const std::string frame(",\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x84\x51\x00", 15);
    while (gif.size() + frame.size() + 1 <= 1000000) gif += frame;
    return gif + ";";
  }();
  return bytes;
}

// What the worker checks of such bytes before a decoder starts.
void image_refusal_check_gif_66000_frames(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(qor_toolkit_gtk::decode_refusal(bytes_of(gif_many_frames())));
  }
}
BENCHMARK(image_refusal_check_gif_66000_frames)->Unit(benchmark::kMicrosecond);

// What the worker does: the first frame only.
void image_decode_gif_66000_frames(benchmark::State& state) {
  decode_with_qor(state, gif_many_frames());
}
BENCHMARK(image_decode_gif_66000_frames)->Unit(benchmark::kMicrosecond);

// An SVG document of 16.7 million empty groups in 67 MB.
const std::string& svg_flood() {
  static const std::string bytes = [] {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>";
    svg.reserve(67'000'000);
    for (int i = 0; i < 16'700'000; ++i) svg += "<g/>";
    return svg + "</svg>";
  }();
  return bytes;
}

// What the main thread checks of such bytes before handing them to a worker.
void image_main_thread_check_svg_flood(benchmark::State& state) {
  const std::string& flood = svg_flood();
  for (auto _ : state) {
    benchmark::DoNotOptimize(qor_toolkit_gtk::quick_decode_refusal(bytes_of(flood)));
  }
}
BENCHMARK(image_main_thread_check_svg_flood)->Unit(benchmark::kMicrosecond);

// What the worker checks of them: the scan, up to the first million elements.
void image_refusal_check_svg_flood(benchmark::State& state) {
  const std::string& flood = svg_flood();
  for (auto _ : state) {
    benchmark::DoNotOptimize(qor_toolkit_gtk::decode_refusal(bytes_of(flood)));
  }
}
BENCHMARK(image_refusal_check_svg_flood)->Unit(benchmark::kMillisecond);

// A canvas image at the pixel cap (8192 × 8192) filled by one rectangle, so every pixel is
// written, and wrapped as a texture: what the main thread spends on the largest image a render
// may make.
void canvas_render_at_the_pixel_cap(benchmark::State& state) {
  qor_core::CanvasImageRequest request;
  request.width = 8192;
  request.height = 8192;
  request.items = {qor_core::canvas::Fill{qor_core::shape::Rect{0, 0, 8192, 8192},
                                          qor_core::paint::Solid{{0.2, 0.4, 0.8, 1}}}};
  for (auto _ : state) {
    auto entry = qor_toolkit_gtk::render_canvas_entry(request);
    if (!entry.ok()) {
      state.SkipWithError(entry.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(entry.value().texture.get());
  }
}
BENCHMARK(canvas_render_at_the_pixel_cap)->Unit(benchmark::kMillisecond);

// The Settings symbol's document in a file of its own.
const fs::path& symbol_file() {
  static const fs::path file = [] {
    const fs::path path = fs::temp_directory_path() / "qor-image-bench-settings.svg";
    std::ofstream(path) << *qor_core::symbol_svg_markup(qor_core::Symbol::Settings);
    return path;
  }();
  return file;
}

// The icon's paintable drawn the way the renderer draws it: a snapshot to a render node, the node
// drawn into a 20 × 20 surface.
void draw_paintable(GdkPaintable* paintable, cairo_surface_t* surface) {
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, kIcon, kIcon);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  cairo_t* cr = cairo_create(surface);
  gsk_render_node_draw(node, cr);
  cairo_destroy(cr);
  gsk_render_node_unref(node);
}

constexpr qor_core::Rgba kTint{0.1, 0.1, 0.1, 1};
constexpr qor_core::Rgba kOtherTint{0.2, 0.3, 0.9, 1};

// Rendered each time: every iteration changes the tint, so the paintable's kept drawing never
// serves and the document is rendered afresh, as for an icon drawn for the first time or in a new
// colour. Its yardstick is yardstick_rsvg_render_tinted_20.
void svg_paintable_render_tinted_20(benchmark::State& state) {
  if (!gtk_ready(state)) return;
  const auto paintable = qor_toolkit_gtk::load_svg(symbol_file(), kTint, true, kIcon);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIcon, kIcon);
  bool other = false;
  for (auto _ : state) {
    other = !other;
    qor_toolkit_gtk::set_svg_tint(paintable->get(), other ? kOtherTint : kTint);
    draw_paintable(paintable->get(), surface);
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(svg_paintable_render_tinted_20)->Unit(benchmark::kMicrosecond);

// Cached: the same icon drawn again at the same size and tint replays the paintable's kept
// drawing. The tint's colour matrix, were there one, would be part of the figure.
void svg_paintable_snapshot_20(benchmark::State& state) {
  if (!gtk_ready(state)) return;
  const auto paintable = qor_toolkit_gtk::load_svg(symbol_file(), kTint, true, kIcon);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIcon, kIcon);
  for (auto _ : state) draw_paintable(paintable->get(), surface);
  cairo_surface_destroy(surface);
}
BENCHMARK(svg_paintable_snapshot_20)->Unit(benchmark::kMicrosecond);

void svg_paintable_snapshot_20_untinted(benchmark::State& state) {
  if (!gtk_ready(state)) return;
  const auto paintable = qor_toolkit_gtk::load_svg(symbol_file(), std::nullopt, true, kIcon);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIcon, kIcon);
  for (auto _ : state) draw_paintable(paintable->get(), surface);
  cairo_surface_destroy(surface);
}
BENCHMARK(svg_paintable_snapshot_20_untinted)->Unit(benchmark::kMicrosecond);

// The symbol's document loaded by librsvg, as the yardsticks draw it.
qor_core::GRef<RsvgHandle> symbol_handle() {
  return qor_core::GRef<RsvgHandle>::adopt(
      rsvg_handle_new_from_file(symbol_file().c_str(), nullptr));
}

// librsvg rendering the document into the surface each time, untinted.
void yardstick_rsvg_render_20(benchmark::State& state) {
  const qor_core::GRef<RsvgHandle> held = symbol_handle();
  RsvgHandle* handle = held.get();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIcon, kIcon);
  const RsvgRectangle viewport{0, 0, kIcon, kIcon};
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    rsvg_handle_render_document(handle, cr, &viewport, nullptr);
    cairo_destroy(cr);
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(yardstick_rsvg_render_20)->Unit(benchmark::kMicrosecond);

// The same work as svg_paintable_render_tinted_20 written by hand on librsvg: the document
// rendered each time into a clear surface of the icon's size, its coverage filled with the tint
// (alternating as there), and the result painted onto the target.
void yardstick_rsvg_render_tinted_20(benchmark::State& state) {
  const qor_core::GRef<RsvgHandle> held = symbol_handle();
  RsvgHandle* handle = held.get();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIcon, kIcon);
  const RsvgRectangle viewport{0, 0, kIcon, kIcon};
  bool other = false;
  for (auto _ : state) {
    other = !other;
    const qor_core::Rgba tint = other ? kOtherTint : kTint;
    cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIcon, kIcon);
    cairo_t* icon_cr = cairo_create(icon);
    rsvg_handle_render_document(handle, icon_cr, &viewport, nullptr);
    cairo_set_operator(icon_cr, CAIRO_OPERATOR_IN);
    cairo_set_source_rgba(icon_cr, tint.red, tint.green, tint.blue, tint.alpha);
    cairo_paint(icon_cr);
    cairo_destroy(icon_cr);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_surface(cr, icon, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(icon);
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(yardstick_rsvg_render_tinted_20)->Unit(benchmark::kMicrosecond);

void resolve_icon_unchanged(benchmark::State& state) {
  if (!gtk_ready(state)) return;
  const fs::path root = fs::temp_directory_path() / "qor-image-bench-icons";
  fs::create_directories(root / "svg");
  fs::copy_file(symbol_file(), root / "svg" / "bench-logo.svg",
                fs::copy_options::overwrite_existing);
  setenv("QOR_VECTOR_SVG_ROOT", (root / "svg").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  if (!qor_toolkit_gtk::resolve_icon("bench-logo")) {
    state.SkipWithError("the icon does not resolve");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(qor_toolkit_gtk::resolve_icon("bench-logo"));
}
BENCHMARK(resolve_icon_unchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
