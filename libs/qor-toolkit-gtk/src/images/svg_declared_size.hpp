#pragma once
// The size in pixels an SVG document's root declares, read from its `width`, `height` and
// `viewBox` as the renderer reads them (at 90 dots an inch; a side rounded half up): both sides
// given in absolute units, or the view box's size, its shape kept where one side is given and the
// other missing or a percentage. None where the size would need the drawing measured or the
// fonts known (percentages without a view box, em and ex units), and for text that does not
// read. The decoder's answer for a document of a declared size is held to that size.

#include <optional>
#include <string_view>

#include "images/image_codecs.hpp"

namespace qor_toolkit_gtk {

// Each value as it stands in the markup, empty when the attribute is missing.
struct SvgRootSize {
  std::string_view width;
  std::string_view height;
  std::string_view view_box;
};

std::optional<ImageSize> svg_declared_size(const SvgRootSize& root);

}  // namespace qor_toolkit_gtk
