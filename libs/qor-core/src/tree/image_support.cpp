// The image capabilities of the installed tree.
#include "tree/image_support.hpp"

#include <algorithm>

#include "qor_core/tree_state.hpp"

namespace qor_core {
namespace {

constexpr std::uint8_t kCapCanvasBitmap = 67;
constexpr std::uint8_t kCapCanvasPdf = 68;
constexpr std::uint8_t kNotAsked = 2;
constexpr std::uint8_t kUnsupported = 2;

}  // namespace

ImageFormatSupport image_format_support() {
  TreeState& state = tree_state();
  {
    auto images = state.images.borrow();
    if (images->canvas_bitmap != kNotAsked) {
      return {images->canvas_bitmap == 1, images->canvas_pdf == 1, images->png_decodable == 1};
    }
  }
  ImageFormatSupport support;
  {
    auto slot = state.tree.try_borrow_mut();
    if (!slot || !**slot) return support;
    Tree& tree = ***slot;
    support.canvas_bitmap = tree.supports(kCapCanvasBitmap) != kUnsupported;
    support.canvas_pdf = tree.supports(kCapCanvasPdf) != kUnsupported;
    if (support.canvas_bitmap) {
      std::vector<ImageFormat> formats = tree.supported_image_formats();
      support.png_decodable =
          std::find(formats.begin(), formats.end(), ImageFormat::Png) != formats.end();
    }
  }
  auto images = state.images.borrow_mut();
  images->canvas_bitmap = support.canvas_bitmap ? 1 : 0;
  images->canvas_pdf = support.canvas_pdf ? 1 : 0;
  images->png_decodable = support.png_decodable ? 1 : 0;
  return support;
}

}  // namespace qor_core
