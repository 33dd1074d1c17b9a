/*
 * Makes layout numbers finite: NaN becomes 0 and an infinity the largest double of its sign, while
 * extents are also raised to at least 0 and coordinates may stay negative.
 */
#include "qor_core/geometry.hpp"

#include <cmath>
#include <limits>

namespace qor_core {

double finite_coord(double v) noexcept {
  constexpr double kMax = std::numeric_limits<double>::max();
  if (std::isnan(v)) return 0.0;
  if (std::isinf(v)) return v > 0 ? kMax : -kMax;
  return v;
}

double finite_extent(double v) noexcept { return std::fmax(0.0, finite_coord(v)); }

Size finite_size(Size s) noexcept { return {finite_extent(s.width), finite_extent(s.height)}; }

Rect finite_rect(Rect r) noexcept {
  return {finite_coord(r.x), finite_coord(r.y), finite_extent(r.width), finite_extent(r.height)};
}

}  // namespace qor_core
