#pragma once
// Geometry in device-independent pixels (64-bit floats), as layouts and renderers exchange it.

#include <optional>

namespace qor_core {

struct Size {
  double width = 0.0;
  double height = 0.0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// What a parent offers a child; an absent axis leaves the child free to answer its natural extent.
struct SizeProposal {
  std::optional<double> width;
  std::optional<double> height;
  friend constexpr bool operator==(const SizeProposal&, const SizeProposal&) = default;
};

// Sizes and rectangles as layouts hand them on: NaN becomes 0, infinities the largest finite value
// of their sign, and negative extents 0. Keeps a hostile input or an overflowing sum from
// reaching a frame or a native widget.
double finite_extent(double v) noexcept;
double finite_coord(double v) noexcept;
Size finite_size(Size s) noexcept;
Rect finite_rect(Rect r) noexcept;

}  // namespace qor_core
