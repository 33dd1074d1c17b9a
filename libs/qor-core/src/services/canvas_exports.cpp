// Canvas images and PDF documents, asked of this thread's tree and answered by events.
#include "qor_core/canvas_exports.hpp"

#include "qor/any_box.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"

namespace qor_core {

void render_canvas_image(std::uint64_t request, const CanvasImageRequest& drawing) {
  with_tree([&](Tree& tree) { tree.backend().render_canvas_image(request, drawing); });
}

void export_pdf(std::uint64_t request, const PdfExportRequest& what) {
  with_tree([&](Tree& tree) { tree.backend().export_pdf(request, what); });
}

}  // namespace qor_core
