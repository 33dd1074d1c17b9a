#pragma once
// The values the layout wraps hold: edge insets, fixed frames, spacing steps, alignments and
// colour and opacity sources. All lengths are logical pixels.

#include <array>
#include <cstdint>
#include <optional>

#include "qor_core/color.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

struct EdgeInsets {
  double top = 0;
  double leading = 0;
  double bottom = 0;
  double trailing = 0;

  // The same length on all four edges.
  static constexpr EdgeInsets all(double length) noexcept {
    return {length, length, length, length};
  }
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct FrameSpec {
  std::optional<double> width;
  std::optional<double> height;
  // A change inside the frame re-places its ancestors but does not re-measure them.
  bool boundary = false;
  friend bool operator==(const FrameSpec&, const FrameSpec&) = default;
};

// A step of the spacing scale.
enum class Spacing : std::uint8_t { XSmall = 0, Small = 1, Medium = 2, Large = 3, XLarge = 4 };

inline constexpr std::array<double, 5> kSpacingLengths{4.0, 8.0, 12.0, 16.0, 24.0};

// The length of a step; a value outside the scale counts as its largest step.
constexpr double spacing_length(Spacing step) noexcept {
  const auto index = static_cast<std::uint8_t>(step);
  return kSpacingLengths[index < kSpacingLengths.size() ? index : kSpacingLengths.size() - 1];
}

// Row × 3 + column: rows top, middle, bottom; columns leading, centre, trailing.
enum class Alignment : std::uint8_t {
  TopLeading = 0,
  Top = 1,
  TopTrailing = 2,
  Leading = 3,
  Center = 4,
  Trailing = 5,
  BottomLeading = 6,
  Bottom = 7,
  BottomTrailing = 8,
};

// Horizontal factor of an alignment: 0, 0.5 or 1 by column.
constexpr double horizontal_factor(Alignment a) noexcept {
  return (static_cast<std::uint8_t>(a) % 3) * 0.5;
}
// Vertical factor of an alignment: 0, 0.5 or 1 by row.
constexpr double vertical_factor(Alignment a) noexcept {
  return (static_cast<std::uint8_t>(a) / 3) * 0.5;
}

// A static colour or a shared producer read tracked by the background's effect.
using ColorSource = Source<qor_core::Color>;
// A static opacity or a shared producer read tracked by the opacity's effect.
using OpacitySource = Source<double>;

}  // namespace qor_pieces
