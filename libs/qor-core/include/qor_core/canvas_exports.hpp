#pragma once
// Drawing items turned into an image or a PDF document by this thread's tree.

#include <cstdint>

#include "qor_core/canvas_export_requests.hpp"

namespace qor_core {

// Hands the drawing to this thread's tree; the outcome comes back to the window root as a
// CanvasRendered event (31) carrying `request`.
void render_canvas_image(std::uint64_t request, const CanvasImageRequest& drawing);
// The same for a PDF document, answered by a PdfExported event (32).
void export_pdf(std::uint64_t request, const PdfExportRequest& what);

}  // namespace qor_core
