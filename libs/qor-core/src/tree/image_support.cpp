// The image capabilities of the installed tree.
#include "tree/image_support.hpp"

#include <algorithm>

#include "qor_core/backend.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_state.hpp"
#include "tree/image_state.hpp"

namespace qor_core {
namespace {

constexpr std::uint8_t kNotAsked = 2;

}  // namespace

ImageFormatSupport image_format_support() {
  TreeState& state = tree_state();
  {
    auto images = image_state().borrow();
    // One field stands for all three, since they are stored together below.
    if (images->canvas_bitmap != kNotAsked) {
      return {images->canvas_bitmap == 1, images->canvas_pdf == 1, images->png_decodable == 1};
    }
  }
  ImageFormatSupport support;
  {
    auto slot = state.tree.try_borrow_mut();
    // Returns without storing, so the fields stay at 2 and are not taken for a real "no".
    if (!slot || !**slot) return support;
    Tree& tree = ***slot;
    support.canvas_bitmap =
        tree.backend().capability_support(Cap::CanvasBitmap) != SupportLevel::Unsupported;
    support.canvas_pdf =
        tree.backend().capability_support(Cap::CanvasPdf) != SupportLevel::Unsupported;
    // Formats are asked for only with bitmap support; otherwise png_decodable stays false.
    if (support.canvas_bitmap) {
      std::vector<ImageFormat> formats = tree.backend().supported_formats();
      support.png_decodable =
          std::find(formats.begin(), formats.end(), ImageFormat::Png) != formats.end();
    }
  }
  // Replaces each 2 with 0 or 1. A backend with PDF but no bitmap support stores 0, 1, 0, and
  // later calls answer false, true, false without borrowing the tree.
  auto images = image_state().borrow_mut();
  images->canvas_bitmap = support.canvas_bitmap ? 1 : 0;
  images->canvas_pdf = support.canvas_pdf ? 1 : 0;
  images->png_decodable = support.png_decodable ? 1 : 0;
  return support;
}

}  // namespace qor_core
