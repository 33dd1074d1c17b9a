#pragma once

// Drawing items turned into a registered image or a PDF document. Main thread, but for the
// drawing of a prepared canvas image.

#include <span>

#include "images/image_records.hpp"
#include "qor/expected.hpp"
#include "qor_core/canvas_exports.hpp"
#include "qor_core/tree_event.hpp"
#include "vector/canvas_drawing.hpp"
#include "vector/canvas_encoding.hpp"

namespace qor_toolkit_gtk {

// The largest image side cairo can draw into.
inline constexpr std::uint32_t kMaxCanvasImageSide = 32767;

// The items drawn at the request's scale into a new image: its texture and numbers (format none,
// with alpha); the texture holds the drawn surface's pixels, not a copy, and the pixbuf is left to
// `entry_pixbuf`. Fails with a text, before allocating anything when the size is out of range
// (a side above 32767, or more than 2^26 pixels).
qor::Expected<ImageEntry> render_canvas_entry(const qor_core::CanvasImageRequest& request);

// The same in two steps, so the drawing can be done off the main thread. Main thread: the size
// checked, the items encoded and the images they draw taken from the registry.
struct CanvasRender {
  int width = 0;  // pixels
  int height = 0;
  double scale = 1.0;
  EncodedCanvas canvas;
  CanvasImages images;
};
qor::Expected<CanvasRender> prepare_canvas_render(const qor_core::CanvasImageRequest& request);
// Any thread: the drawing.
qor::Expected<ImageEntry> render_prepared_canvas(const CanvasRender& render);

// A PDF document of the pages, one page each at its own size; no pages give a document from a
// 1 × 1 surface with no page shown. A title or author holding a NUL fails with "PDF metadata
// contains a NUL character".
qor::Expected<qor_core::Bytes> write_pdf(const qor_core::PdfExportRequest& request);

}  // namespace qor_toolkit_gtk
