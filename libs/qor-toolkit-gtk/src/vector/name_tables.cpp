/*
 * Answers small lookups without keeping any state: an image format from leading bytes, a font face
 * name and the text of a digit key. The two font functions chain: font_weight_name turns a numeric
 * weight into the index that font_style_name looks up in kFontWeightNames.
 */
#include <algorithm>

#include "vector/name_tables.hpp"

namespace qor_toolkit_gtk {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
  if (bytes.size() < at + prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<long>(at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

ImageFormat sniff_image_format(std::span<const std::uint8_t> b) noexcept {
  using namespace std::string_view_literals;
  const std::size_t n = b.size();
  if (n >= 8 && starts_with(b, "\x89PNG\r\n\x1a\n"sv)) return ImageFormat::Png;
  if (n <= 2) return n == 2 && starts_with(b, "BM") ? ImageFormat::Bmp : ImageFormat::Unknown;
  if (starts_with(b, "\xff\xd8\xff"sv)) return ImageFormat::Jpeg;
  if (n >= 6 && (starts_with(b, "GIF87a") || starts_with(b, "GIF89a"))) return ImageFormat::Gif;
  if (starts_with(b, "BM")) return ImageFormat::Bmp;
  if (n <= 3) return ImageFormat::Unknown;
  // The sv suffix keeps the zero bytes inside these signatures. As a plain C string the first
  // would end after three bytes and the second after "MM".
  if (starts_with(b, "II\x2a\x00"sv) || starts_with(b, "MM\x00\x2a"sv)) return ImageFormat::Tiff;
  if (n >= 12 && starts_with(b, "RIFF") && starts_with(b, "WEBP", 8)) return ImageFormat::WebP;
  if (n <= 11) return ImageFormat::Unknown;
  if (starts_with(b, "ftyp", 4)) {
    for (const std::string_view brand : {"mif1", "msf1", "heic", "heix"}) {
      if (starts_with(b, brand, 8)) return ImageFormat::Heif;
    }
  }
  return ImageFormat::Unknown;
}

std::uint8_t font_weight_name(std::uint16_t weight) noexcept {
  const unsigned w = std::clamp<unsigned>(weight, 100, 900);
  // Adding 50 before the integer division rounds halves up: 449 gives 499 / 100 - 1 = 3 (Regular),
  // 450 gives 500 / 100 - 1 = 4 (Medium).
  return static_cast<std::uint8_t>((w + 50) / 100 - 1);
}

std::string font_style_name(std::uint8_t index, bool italic) {
  std::string name(kFontWeightNames[std::min<std::size_t>(index, kFontWeightNames.size() - 1)]);
  if (italic) name += " Italic";
  return name;
}

std::optional<std::string> digit_key_name(char32_t c) {
  if (c < U'0' || c > U'9') return std::nullopt;
  return std::string(1, static_cast<char>(c));
}

}  // namespace qor_toolkit_gtk
