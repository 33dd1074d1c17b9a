#pragma once
// Size classes (coarse window width and height categories that pages switch arrangements on) and
// the safe-area insets a window reports to the pieces inside it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qor_core {

// Height class first (0 to 2), then width class (0 to 4); unknown is 255 in the height byte.
struct SizeClass {
  static constexpr std::uint8_t kUnknown = 255;
  std::uint8_t height = kUnknown;
  std::uint8_t width = kUnknown;

  bool known() const noexcept { return height != kUnknown; }
  // The width byte means nothing while the class is unknown.
  friend constexpr bool operator==(SizeClass a, SizeClass b) noexcept {
    if (a.height == kUnknown || b.height == kUnknown) return a.height == b.height;
    return a.height == b.height && a.width == b.width;
  }
};

// Bounds are inclusive (600 is class 1); a NaN extent is class 0.
std::uint8_t width_class(double width) noexcept;
std::uint8_t height_class(double height) noexcept;
SizeClass size_class_for(double width, double height) noexcept;

struct SafeAreaInsets {
  double top = 0.0;
  // Kept for the record's shape; always 0 here.
  double leading = 0.0;
  double bottom = 0.0;
  double trailing = 0.0;
  friend constexpr bool operator==(const SafeAreaInsets&, const SafeAreaInsets&) = default;
};

// The insets a text of "QOR_SAFE_AREA_TOP" stands for: a finite, non-negative number as the top
// inset; anything else (absent, not a number, NaN, infinite, negative) as no insets.
SafeAreaInsets safe_area_from_text(std::optional<std::string_view> text);

}  // namespace qor_core
