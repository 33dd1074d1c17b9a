// SVG markup from outside read for its drawing cost before the renderer sees it. No crash, no
// leak, and a document let through stays within the limits with a drawing of at least a pixel.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "images/image_codecs.hpp"
#include "images/svg_cost.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qor::Expected<qor_toolkit_gtk::SvgCost> cost =
      qor_toolkit_gtk::svg_cost(std::span(data, size));
  if (!cost.ok()) {
    if (cost.error().empty()) std::abort();
    return 0;
  }
  if (cost.value().layers > qor_toolkit_gtk::kMaxSvgLayers ||
      cost.value().drawn_elements > qor_toolkit_gtk::kMaxSvgDrawnElements) {
    std::abort();
  }
  const std::uint64_t pixels = qor_toolkit_gtk::svg_drawing_pixels(cost.value());
  if (pixels < 1 || pixels > qor_toolkit_gtk::kFreeImagePixels) std::abort();
  return 0;
}
