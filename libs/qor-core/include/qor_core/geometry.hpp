#pragma once
// Geometry in device-independent pixels (64-bit floats), as layouts and renderers exchange it.

#include <cstdint>
#include <limits>
#include <optional>

namespace qor_core {

// The direction a divider or split runs, or the one a scroll view scrolls.
enum class Orientation : std::uint8_t { Horizontal = 0, Vertical = 1 };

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
inline double finite_coord(double v) noexcept {
  constexpr double kMax = std::numeric_limits<double>::max();
  if (v != v) return 0.0;
  if (v > kMax) return kMax;
  if (v < -kMax) return -kMax;
  return v;
}
inline double finite_extent(double v) noexcept {
  const double c = finite_coord(v);
  return c > 0.0 ? c : 0.0;
}
inline Size finite_size(Size s) noexcept {
  return {finite_extent(s.width), finite_extent(s.height)};
}
inline Rect finite_rect(Rect r) noexcept {
  return {finite_coord(r.x), finite_coord(r.y), finite_extent(r.width), finite_extent(r.height)};
}

}  // namespace qor_core
