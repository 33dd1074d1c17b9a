#pragma once

// The canvas interpreter: replays an encoded canvas on a cairo context, and the draw function of
// canvas nodes that replays the drawing stored for their area. Main thread, but for the replay
// with images taken beforehand.

#include <cairo.h>
#include <gtk/gtk.h>

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qor_core/gobject.hpp"

#include "vector/canvas_encoding.hpp"

namespace qor_toolkit_gtk {

// Draws the records (whole records of nine values; a trailing partial one is ignored) with their
// texts. Whatever the records say, the context leaves as it came in: a Restore with no Save of
// its own is ignored, Saves left open are restored at the end, and the caller's matrix, clip and
// drawing settings come back. A cairo failure leaves the context in its error state for the
// caller to read.
void draw_canvas(cairo_t* cr, std::span<const double> records, std::span<const std::string> texts);
inline void draw_canvas(cairo_t* cr, const EncodedCanvas& canvas) {
  draw_canvas(cr, canvas.records, canvas.texts);
}

// The pixbufs a drawing's image records show, by image handle, taken from the registry
// beforehand so that the drawing can be replayed away from the main thread.
using CanvasImages = std::unordered_map<std::uint64_t, qor_core::GRef<GdkPixbuf>>;
// Main thread: the registered pixbufs of the canvas's image records.
CanvasImages canvas_images(const EncodedCanvas& canvas);
// As draw_canvas, with the images given instead of the registry's. Any thread (a context of its
// own; text is laid out by that thread's Pango font map).
void draw_canvas(cairo_t* cr, const EncodedCanvas& canvas, const CanvasImages& images);

// The draw function of canvas areas: draws the area's stored drawing, or nothing.
void install_canvas_draw_func(GtkDrawingArea* area);

// Points of a polygon text: tokens split at single blanks, each "x,y" split at its first comma.
// Tokens without a comma or with a half that is no number are skipped.
struct CanvasPointF {
  double x = 0;
  double y = 0;
  friend bool operator==(const CanvasPointF&, const CanvasPointF&) = default;
};
std::vector<CanvasPointF> polygon_points(std::string_view text);

// A bounding box: x, y, width, height.
struct CanvasBox {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const CanvasBox&, const CanvasBox&) = default;
};

// Appends path data (commands M, L, C, Q and Z split at Unicode white space) to the context's
// path; answers the box of the end points, (0, 0, 0, 0) without any.
CanvasBox append_path_data(cairo_t* cr, std::string_view text);

}  // namespace qor_toolkit_gtk
