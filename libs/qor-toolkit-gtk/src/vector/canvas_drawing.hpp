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
#include "vector/canvas_paths.hpp"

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

}  // namespace qor_toolkit_gtk
