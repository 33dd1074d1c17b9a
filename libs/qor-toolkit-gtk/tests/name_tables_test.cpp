/*
 * Checks plain lookups that turn raw values into formats and names: leading bytes into an image
 * format, font weights and style codes into names, and characters into digit key names. The tests
 * call them directly, with no widgets or display. Many inputs sit at an edge, such as a signature
 * one byte short or the weights on both sides of a boundary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vector/name_tables.hpp"

namespace qor_toolkit_gtk::name_tables_test {
namespace {

// Views the same bytes without copying. The length comes from the view, so zero bytes count.
ImageFormat sniff(std::string_view bytes) {
  return sniff_image_format(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(ImageSniff, Formats) {
  using namespace std::string_view_literals;
  // The sv suffix keeps embedded zero bytes in the length. The ftyp literals are split because the
  // hex escape before them would otherwise take in the letter f.
  const struct {
    std::string_view bytes;
    ImageFormat format;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n"sv, ImageFormat::Png},
      {"\x89PNG\r\n\x1a"sv, ImageFormat::Unknown},
      {"BM"sv, ImageFormat::Bmp},
      {"BMxxxx"sv, ImageFormat::Bmp},
      {"B"sv, ImageFormat::Unknown},
      {""sv, ImageFormat::Unknown},
      {"\xff\xd8\xff"sv, ImageFormat::Jpeg},
      {"GIF89a"sv, ImageFormat::Gif},
      {"GIF87a"sv, ImageFormat::Gif},
      {"GIF89"sv, ImageFormat::Unknown},
      {"II\x2a\x00"sv, ImageFormat::Tiff},
      {"MM\x00\x2a"sv, ImageFormat::Tiff},
      {"RIFF\0\0\0\0WEBP"sv, ImageFormat::WebP},
      {"RIFF\0\0\0\0WAVE"sv, ImageFormat::Unknown},
      {"\0\0\0\x18"
       "ftypheic"sv,
       ImageFormat::Heif},
      {"\0\0\0\x18"
       "ftypmif1"sv,
       ImageFormat::Heif},
      {"\0\0\0\x18"
       "ftypavif"sv,
       ImageFormat::Unknown},
      {"\0\0\0\x18"
       "ftyphei"sv,
       ImageFormat::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sniff(c.bytes), c.format) << c.bytes.size();
  }
}

TEST(FontNames, WeightsAndStyles) {
  // Weights round to the nearest hundred and are held within indices 0 to 8: 149 gives 0, 150
  // gives 1, and 65535 stops at 8.
  const struct {
    std::uint16_t weight;
    int index;
  } cases[] = {{0, 0}, {100, 0}, {149, 0}, {150, 1}, {400, 3}, {849, 7}, {850, 8}, {65535, 8}};
  for (const auto& c : cases) EXPECT_EQ(font_weight_name(c.weight), c.index) << c.weight;
  // The names by index: weight 100 is "Ultra Light", 200 is "Thin" and 800 is "Heavy".
  const char* const names[] = {"Ultra Light", "Thin", "Light", "Regular", "Medium",
                               "Semibold",    "Bold", "Heavy", "Black"};
  for (int index = 0; index < 9; ++index) {
    const auto code = static_cast<std::uint8_t>(index);
    EXPECT_EQ(font_style_name(code, false), names[index]) << index;
    EXPECT_EQ(font_style_name(code, true), std::string(names[index]) + " Italic") << index;
  }
}

TEST(DigitKeys, Names) {
  EXPECT_EQ(digit_key_name(U'0'), "0");
  EXPECT_EQ(digit_key_name(U'9'), "9");
  EXPECT_FALSE(digit_key_name(U'a'));
  // An Arabic-Indic three is a digit in Unicode, yet it gets no name.
  EXPECT_FALSE(digit_key_name(U'٣'));
}

}  // namespace
}  // namespace qor_toolkit_gtk::name_tables_test
