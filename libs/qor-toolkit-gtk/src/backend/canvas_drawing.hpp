#pragma once

// The canvas interpreter: replays an encoded canvas on a cairo context, and the draw function of
// canvas nodes that replays the drawing stored for their area. Main thread.

#include <cairo.h>
#include <gtk/gtk.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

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
