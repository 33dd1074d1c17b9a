#pragma once

// Small pure tables of the backend: image formats told by their first bytes, display names of
// font faces, and names of digit keys.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qor_toolkit_gtk {

enum class ImageFormat : std::uint8_t {
  Png = 0,
  Jpeg = 1,
  WebP = 2,
  Gif = 3,
  Bmp = 4,
  Tiff = 5,
  Heif = 6,
  Unknown = 255,
};

ImageFormat sniff_image_format(std::span<const std::uint8_t> bytes) noexcept;

// Face weight names by index (weights 100 to 900).
inline constexpr std::array<std::string_view, 9> kFontWeightNames = {
    "Ultra Light", "Thin", "Light", "Regular", "Medium", "Semibold", "Bold", "Heavy", "Black"};

// Index 0 to 8 of the nearest hundred (halves up), the weight clamped to 100..900.
std::uint8_t font_weight_name(std::uint16_t weight) noexcept;

// The weight name of the index, plus " Italic" when italic. An index above 8 counts as 8.
std::string font_style_name(std::uint8_t index, bool italic);

// "0" to "9" for the digit characters, none for any other character.
std::optional<std::string> digit_key_name(char32_t c);

}  // namespace qor_toolkit_gtk
