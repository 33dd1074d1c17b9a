#pragma once

// The font of a label or of a styled run: a preset text style, or an explicit size with an
// optional family.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace qor_core {

// Weight of a face as an index: 0 ultralight, 1 thin, 2 light, 3 regular, 4 medium, 5 semibold,
// 6 bold, 7 heavy, 8 black. Unset leaves the preset's own weight.
inline constexpr std::uint8_t kWeightBold = 6;
inline constexpr std::uint8_t kWeightUnset = 255;

struct Font {
  // Tags 0 to 10 are presets whose size the label renderer chooses.
  static constexpr std::uint8_t kCustomSize = 11;    // `size` points, system family
  static constexpr std::uint8_t kCustomFamily = 12;  // `family` at `size` points
  static constexpr std::uint8_t kDefaultPreset = 8;

  std::uint8_t tag = kDefaultPreset;
  double size = 0.0;
  std::string family;

  static Font preset(std::uint8_t tag) { return Font{tag, 0.0, {}}; }
  static Font sized(double points) { return Font{kCustomSize, points, {}}; }
  static Font with_family(std::string family, double points) {
    return Font{kCustomFamily, points, std::move(family)};
  }

  // The size in points when the font names one (tags 11 and 12).
  std::optional<double> explicit_size() const noexcept {
    if (tag == kCustomSize || tag == kCustomFamily) return size;
    return std::nullopt;
  }

  friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace qor_core
