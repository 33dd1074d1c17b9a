// Window captures and canvas drawing, each beside its yardstick.
//
// Capture: a 1920 × 1080 window holding a canvas of 1,000 records and 20 labels, captured to PNG
// (whole, then rendering and encoding apart), against cairo writing a PNG of an image surface of
// the same pixels; the capture should stay within 1.5 times the yardstick. Drawing: draw_canvas
// of 10,000 records against the same cairo calls written out; within 1.2 times.
//
// Needs DISPLAY (an Xvfb).

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "backend/gtk_owned.hpp"
#include "backend/window_capture.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "vector/canvas_drawing.hpp"
#include "vector/canvas_encoding.hpp"
#include "vector/canvas_records.hpp"

namespace {

using qor_toolkit_gtk::CanvasRecordKind;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// GTK is initialised once and the answer kept for the later shapes. SkipWithError only marks the
// shape, so a caller has to return on false before it touches a widget.
bool gtk_ready(benchmark::State& state) {
  static const bool ready = gtk_init_check();
  if (!ready) state.SkipWithError("no display: run under Xvfb with DISPLAY set");
  return ready;
}

// `count` records: filled rectangles and stroked lines in turn, spread over the window.
qor_toolkit_gtk::EncodedCanvas canvas_of(int count) {
  qor_toolkit_gtk::EncodedCanvas canvas;
  for (int i = 0; i < count; ++i) {
    // The remainders keep x in 0..1879 and y in 0..1039. Record 51, a line, gets x = 1887 % 1880 =
    // 7 and y = 2703 % 1040 = 623, and so ends at (37, 643).
    const double x = (i * 37) % (kWidth - 40);
    const double y = (i * 53) % (kHeight - 40);
    const bool fill = i % 2 == 0;
    const auto kind = fill ? CanvasRecordKind::FillRect : CanvasRecordKind::Line;
    // Nine doubles make one record, and draw_directly reads them by position and steps by nine.
    // Slots 3 and 4 are the end point of a line but the width and height of a rectangle. The
    // colour comes from a product that wraps at 32 bits: the shift leaves 24 bits and the OR makes
    // it opaque, so record 1 gets 0xFF9E3779, which a double holds exactly.
    const std::array<double, 9> record{static_cast<double>(kind),
                                       x,
                                       y,
                                       x + 30,
                                       y + 20,
                                       0,
                                       0,
                                       2,
                                       static_cast<double>(0xFF000000u | (i * 2654435761u >> 8))};
    canvas.records.insert(canvas.records.end(), record.begin(), record.end());
  }
  return canvas;
}

// The same drawing as plain cairo calls.
void draw_directly(cairo_t* cr, const qor_toolkit_gtk::EncodedCanvas& canvas) {
  for (std::size_t at = 0; at < canvas.records.size(); at += 9) {
    const double* r = &canvas.records[at];
    const auto argb = static_cast<std::uint32_t>(r[8]);
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
    // Kind 0 has to be FillRect. Everything else is drawn as a line, which is enough for the two
    // kinds canvas_of makes.
    if (r[0] == 0) {
      cairo_rectangle(cr, r[1], r[2], r[3], r[4]);
      cairo_fill(cr);
    } else {
      cairo_move_to(cr, r[1], r[2]);
      cairo_line_to(cr, r[3], r[4]);
      cairo_set_line_width(cr, r[7]);
      cairo_stroke(cr);
      // These settings equal cairo's defaults and come after the stroke, so they change no pixel,
      // but their cost counts in the yardstick's time.
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr, 10);
      cairo_set_dash(cr, nullptr, 0, 0);
    }
  }
}

// The window of the capture shapes, built and painted once.
struct CaptureScene {
  GtkWidget* window = nullptr;
  GtkWidget* content = nullptr;
};

const CaptureScene& capture_scene() {
  // Only the first shape that asks builds the window; later ones use the same widgets. GTK must be
  // initialised by then, so the shapes call gtk_ready first.
  static const CaptureScene scene = [] {
    CaptureScene built;
    built.window = gtk_window_new();
    built.content = gtk_fixed_new();
    gtk_widget_set_size_request(built.content, kWidth, kHeight);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, kWidth, kHeight);
    qor_toolkit_gtk::install_canvas_draw_func(GTK_DRAWING_AREA(area));
    qor_toolkit_gtk::canvas_records().canvas_encodings.insert(
        area, std::make_shared<const qor_toolkit_gtk::EncodedCanvas>(canvas_of(1000)));
    gtk_fixed_put(GTK_FIXED(built.content), area, 0, 0);
    // Four columns and five rows, put in after the drawing area and so painted over it. Label 7
    // falls in column 3, row 1, at (1240, 240).
    for (int i = 0; i < 20; ++i) {
      const std::string text = "Label number " + std::to_string(i);
      gtk_fixed_put(GTK_FIXED(built.content), gtk_label_new(text.c_str()), 40 + (i % 4) * 400,
                    40 + (i / 4) * 200);
    }
    gtk_window_set_child(GTK_WINDOW(built.window), built.content);
    gtk_window_present(GTK_WINDOW(built.window));
    // Presenting only asks for the window; it is mapped while the main loop runs. A pass may block
    // until an event comes, and the count limits the passes if the content stays unmapped.
    for (int spins = 0; spins < 2000 && !gtk_widget_get_mapped(built.content); ++spins) {
      g_main_context_iteration(nullptr, TRUE);
    }
    for (int spins = 0; spins < 50; ++spins) g_main_context_iteration(nullptr, FALSE);
    return built;
  }();
  return scene;
}

// The texture the capture renders, for the encoding shapes.
qor_core::GRef<GdkTexture> rendered_texture() {
  const CaptureScene& scene = capture_scene();
  const int width = gtk_widget_get_width(scene.content);
  const int height = gtk_widget_get_height(scene.content);
  const auto paintable =
      qor_core::GRef<GdkPaintable>::adopt(gtk_widget_paintable_new(scene.content));
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot), width, height);
  // Ends the snapshot as well: gtk_snapshot_free_to_node frees it and hands over the node, so the
  // snapshot needs no owner. The node is null when nothing was drawn, and the caller then gets an
  // empty reference.
  const qor_core::GOwned<GskRenderNode> node(gtk_snapshot_free_to_node(snapshot));
  if (!node) return {};
  GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(scene.content));
  return qor_core::GRef<GdkTexture>::adopt(
      gsk_renderer_render_texture(renderer, node.get(), nullptr));
}

void BM_CaptureWindowPng(benchmark::State& state) {
  if (!gtk_ready(state)) return;
  const CaptureScene& scene = capture_scene();
  for (auto _ : state) {
    auto png = qor_toolkit_gtk::capture_window_png(scene.content);
    if (!png.ok()) {
      state.SkipWithError(png.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(png.value().data());
  }
}
BENCHMARK(BM_CaptureWindowPng)->Unit(benchmark::kMillisecond);

// Rendering apart: snapshot and renderer, no encoding.
void BM_CaptureRenderOnly(benchmark::State& state) {
  if (!gtk_ready(state)) return;
  for (auto _ : state) {
    const qor_core::GRef<GdkTexture> texture = rendered_texture();
    benchmark::DoNotOptimize(texture.get());
  }
}
BENCHMARK(BM_CaptureRenderOnly)->Unit(benchmark::kMillisecond);

// Encoding apart: the rendered texture saved as PNG.
void BM_CaptureEncodeOnly(benchmark::State& state) {
  if (!gtk_ready(state)) return;
  // Rendered once before the timing, so each pass encodes the same texture.
  const qor_core::GRef<GdkTexture> texture = rendered_texture();
  for (auto _ : state) {
    const qor_core::GOwned<GBytes> png(gdk_texture_save_to_png_bytes(texture.get()));
    benchmark::DoNotOptimize(png.get());
  }
}
BENCHMARK(BM_CaptureEncodeOnly)->Unit(benchmark::kMillisecond);

// Yardstick: cairo writing a PNG of an image surface holding the same pixels.
void BM_YardstickCairoPngStream(benchmark::State& state) {
  if (!gtk_ready(state)) return;
  const qor_core::GRef<GdkTexture> texture = rendered_texture();
  const int width = gdk_texture_get_width(texture.get());
  const int height = gdk_texture_get_height(texture.get());
  const qor_core::GOwned<cairo_surface_t> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  // gdk_texture_download writes the pixel layout of CAIRO_FORMAT_ARGB32 and takes the surface's
  // stride because cairo may pad its rows. Cairo doesn't see this write, so the surface has to be
  // marked dirty before it is read.
  gdk_texture_download(texture.get(), cairo_image_surface_get_data(surface.get()),
                       static_cast<gsize>(cairo_image_surface_get_stride(surface.get())));
  cairo_surface_mark_dirty(surface.get());
  for (auto _ : state) {
    std::vector<unsigned char> bytes;
    cairo_surface_write_to_png_stream(
        surface.get(),
        [](void* closure, const unsigned char* data, unsigned int length) {
          // Cairo hands over the PNG in pieces, each appended to the vector that came in as the
          // closure. The vector starts empty on each pass, so its growth is timed too.
          auto* out = static_cast<std::vector<unsigned char>*>(closure);
          out->insert(out->end(), data, data + length);
          return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_YardstickCairoPngStream)->Unit(benchmark::kMillisecond);

void BM_DrawCanvas10k(benchmark::State& state) {
  const qor_toolkit_gtk::EncodedCanvas canvas = canvas_of(10000);
  const qor_core::GOwned<cairo_surface_t> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight));
  for (auto _ : state) {
    // A fresh context per pass starts from cairo's default state. The surface is kept, so each
    // pass paints over the last one's pixels.
    const qor_core::GOwned<cairo_t> cr(cairo_create(surface.get()));
    qor_toolkit_gtk::draw_canvas(cr.get(), canvas);
  }
}
BENCHMARK(BM_DrawCanvas10k)->Unit(benchmark::kMillisecond);

// Yardstick: the same cairo calls written out.
void BM_YardstickCairoCalls10k(benchmark::State& state) {
  // canvas_of gives the same records for the same count, so this draws what BM_DrawCanvas10k is
  // given.
  const qor_toolkit_gtk::EncodedCanvas canvas = canvas_of(10000);
  const qor_core::GOwned<cairo_surface_t> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight));
  for (auto _ : state) {
    const qor_core::GOwned<cairo_t> cr(cairo_create(surface.get()));
    draw_directly(cr.get(), canvas);
  }
}
BENCHMARK(BM_YardstickCairoCalls10k)->Unit(benchmark::kMillisecond);

}  // namespace
