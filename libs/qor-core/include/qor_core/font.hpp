#pragma once

// The font of a label or of a styled run: a preset text style, or an explicit size with an
// optional family.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace qor_core {

// The weight of a face (Regular draws at 400, Bold at 700, as Pango weighs them). Unset leaves
// the style's own weight. A number is no weight: `.weight(700)` does not compile.
enum class FontWeight : std::uint8_t {
  UltraLight = 0,
  Thin = 1,
  Light = 2,
  Regular = 3,
  Medium = 4,
  Semibold = 5,
  Bold = 6,
  Heavy = 7,
  Black = 8,
  Unset = 255,
};

// The text styles of labels and runs. The presets, largest first, leave size and weight to the
// label renderer; the last two carry an explicit size.
enum class TextStyleKind : std::uint8_t {
  Display = 0,
  Title = 1,
  Heading = 2,
  Subheading = 3,
  BodyStrong = 4,  // body size, semibold
  Note = 5,
  Body = 6,
  Compact = 7,
  Small = 8,
  Caption = 9,
  Legend = 10,
  CustomSize = 11,    // `size` points, system family
  CustomFamily = 12,  // `family` at `size` points
};

// What a preset draws: its size in points and its own weight. The custom kinds have no
// preset size (0).
struct TextStylePreset {
  double points = 0;
  FontWeight weight = FontWeight::Regular;
};

constexpr TextStylePreset text_style_preset(TextStyleKind kind) noexcept {
  switch (kind) {
    case TextStyleKind::Display:
      return {26};
    case TextStyleKind::Title:
      return {22};
    case TextStyleKind::Heading:
      return {17};
    case TextStyleKind::Subheading:
      return {15};
    case TextStyleKind::BodyStrong:
      return {13, FontWeight::Semibold};
    case TextStyleKind::Note:
      return {11};
    case TextStyleKind::Body:
      return {13};
    case TextStyleKind::Compact:
      return {12};
    case TextStyleKind::Small:
    case TextStyleKind::Caption:
    case TextStyleKind::Legend:
      return {10};
    case TextStyleKind::CustomSize:
    case TextStyleKind::CustomFamily:
      return {};
  }
  return {13};  // a byte past the table draws as body text
}

struct Font {
  static constexpr TextStyleKind kDefaultPreset = TextStyleKind::Small;

  TextStyleKind tag = kDefaultPreset;
  double size = 0.0;
  std::string family;

  static Font preset(TextStyleKind tag) { return Font{tag, 0.0, {}}; }
  static Font sized(double points) { return Font{TextStyleKind::CustomSize, points, {}}; }
  static Font with_family(std::string family, double points) {
    return Font{TextStyleKind::CustomFamily, points, std::move(family)};
  }

  // The size in points when the font names one.
  std::optional<double> explicit_size() const noexcept {
    if (tag == TextStyleKind::CustomSize || tag == TextStyleKind::CustomFamily) return size;
    return std::nullopt;
  }

  friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace qor_core
