#pragma once
// The size in pixels an SVG document's root declares, read from its `width`, `height` and
// `viewBox` as the renderer reads them (a side rounded half up): both sides given in absolute
// units, or the view box's size, its shape kept where one side is given and the other missing or
// a percentage. Sides in physical units (in, cm, mm, pt, pc) are read at 90 dots an inch, but
// another renderer or resolution gives them other pixels: such a size holds only its shape. None
// where the size would need the drawing measured or the fonts known (percentages without a view
// box, em and ex units), where one side is in physical units and the other in pixels (neither
// size nor shape holds at another resolution), and for text that does not read. The decoder's
// answer for a document of a declared size is held to that size, or to its shape.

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

struct SvgDeclaredSize {
  ImageSize pixels;
  // Whether the pixels follow the renderer's resolution (sides in physical units).
  bool follows_resolution = false;
  friend bool operator==(const SvgDeclaredSize&, const SvgDeclaredSize&) = default;
};

std::optional<SvgDeclaredSize> svg_declared_size(const SvgRootSize& root);

}  // namespace qor_toolkit_gtk
