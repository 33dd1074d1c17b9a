/*
 * Sorts window extents into numbered size classes, higher for larger, and reads a top safe-area
 * inset from text.
 */
#include "qor_core/size_class.hpp"

#include <cmath>

#include "qor/parse.hpp"

namespace qor_core {

std::uint8_t width_class(double width) noexcept {
  // Tested from the largest down with inclusive bounds: 840 gives 2, 839 gives 1. NaN fails each
  // test and gives 0.
  if (width >= 1600) return 4;
  if (width >= 1200) return 3;
  if (width >= 840) return 2;
  if (width >= 600) return 1;
  return 0;
}

std::uint8_t height_class(double height) noexcept {
  if (height >= 900) return 2;
  if (height >= 480) return 1;
  return 0;
}

SizeClass size_class_for(double width, double height) noexcept {
  return {height_class(height), width_class(width)};
}

SafeAreaInsets safe_area_from_text(std::optional<std::string_view> text) {
  if (!text) return {};
  const auto top = qor::parse_f64(*text);
  // Unparsable, infinite, NaN or negative text all yield zero insets or the struct's defaults.
  if (!top || !std::isfinite(*top) || *top < 0.0) return {};
  return {.top = *top + 0.0};  // "-0" as 0
}

}  // namespace qor_core
