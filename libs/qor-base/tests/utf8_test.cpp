/*
 * Pins down UTF-8 validation, lossy repair, encoding and character boundaries with tables of exact
 * bytes. Validation and repair share one table, and the output of both repair and encoding is fed
 * back into the validator. The boundary tests walk each offset of one mixed-width string, the end
 * included.
 */
#include "qor/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace utf8_test {
namespace {

constexpr std::string_view kFFFD = "\xEF\xBF\xBD";

std::string replaced(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kFFFD;
  return out;
}

TEST(Utf8, ValidAndLossy) {
  struct Case {
    std::string_view in;
    bool valid;
    std::string lossy;
  };
  // In the mixed rows, F1 80 80 lacks its fourth byte, E1 80 its third and C2 its second, so seven
  // bytes become three replacements. The literal is split before "b" because a hex escape would
  // otherwise take that letter as another digit. Input with an embedded zero needs an explicit
  // length.
  const Case cases[] = {
      {"", true, ""},
      {"abc", true, "abc"},
      {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", true, "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {std::string_view("a\0b", 3), true, std::string("a\0b", 3)},
      // Each maximal ill-formed subpart is one replacement character.
      {"\x80", false, replaced(1)},
      {"\xC0\xAF", false, replaced(2)},  // overlong lead: each byte
      {"\xC2", false, replaced(1)},      // truncated at the end
      {"\xE6\x97", false, replaced(1)},  // truncated 3-byte sequence: one subpart
      {"\xE6\x97x", false, replaced(1) + "x"},
      {"\xF0\x9F\x98", false, replaced(1)},
      {"\xE0\x80\x80", false, replaced(3)},      // overlong: E0 needs A0..BF next
      {"\xED\xA0\x80", false, replaced(3)},      // surrogate U+D800
      {"\xF4\x90\x80\x80", false, replaced(4)},  // beyond U+10FFFF
      {"\xF5\x80", false, replaced(2)},
      {"\xFF\xFE", false, replaced(2)},
      {"a\xF1\x80\x80\xE1\x80\xC2"
       "b",
       false, "a" + replaced(3) + "b"},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", false,
       "a" + replaced(3) + "b" + replaced(1) + "c" + replaced(2) + "d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor::utf8_valid(c.in), c.valid) << testing::PrintToString(std::string(c.in));
    EXPECT_EQ(qor::utf8_lossy(c.in), c.lossy) << testing::PrintToString(std::string(c.in));
    EXPECT_TRUE(qor::utf8_valid(qor::utf8_lossy(c.in)));
  }
}

TEST(Utf8, AppendEncodesScalarValuesAndReplacesTheRest) {
  struct Case {
    char32_t code_point;
    std::string_view bytes;
  };
  // Neighbouring rows straddle the changes in length: 7F and 80 go from one byte to two, 7FF and
  // 800 from two to three, FFFF and 10000 from three to four.
  const Case cases[] = {
      {0x00, std::string_view("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xD800, "\xEF\xBF\xBD"},  // surrogates are no scalar values
      {0xDFFF, "\xEF\xBF\xBD"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xEF\xBF\xBD"},
      {0xFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // The existing "x" shows that the call appends and does not overwrite.
    std::string out = "x";
    qor::append_utf8(out, c.code_point);
    EXPECT_EQ(out, "x" + std::string(c.bytes)) << std::hex << static_cast<unsigned>(c.code_point);
    EXPECT_TRUE(qor::utf8_valid(out));
  }
}

TEST(Utf8, Boundaries) {
  const std::string_view text = "a\xC3\xA9\xE6\x97\xA5";  // a, é (2 bytes), 日 (3 bytes)
  // One entry per offset 0 to 6: characters start at 0, 1 and 3, and the end of the text counts as
  // a boundary too.
  const bool boundary[] = {true, true, false, true, false, false, true};
  for (std::size_t i = 0; i <= text.size(); ++i) {
    EXPECT_EQ(qor::is_char_boundary(text, i), boundary[i]) << i;
  }
  EXPECT_FALSE(qor::is_char_boundary(text, 7));
  EXPECT_FALSE(qor::is_char_boundary(text, 1000));
  EXPECT_TRUE(qor::is_char_boundary("", 0));

  // Offsets inside a character fall back to its first byte: 5 lies within the character at 3, so
  // it yields 3. An offset past the end, such as 99, is clamped to the size.
  const std::size_t floor[] = {0, 1, 1, 3, 3, 3, 6};
  for (std::size_t i = 0; i <= text.size(); ++i) {
    EXPECT_EQ(qor::floor_char_boundary(text, i), floor[i]) << i;
  }
  EXPECT_EQ(qor::floor_char_boundary(text, 99), 6u);
  EXPECT_EQ(qor::floor_char_boundary("", 3), 0u);

  EXPECT_EQ(qor::char_count(text), 3u);
  EXPECT_EQ(qor::char_count(""), 0u);
  // Four bytes plus one make five, but only two characters.
  EXPECT_EQ(qor::char_count("\xF0\x9F\x98\x80!"), 2u);
}

}  // namespace
}  // namespace utf8_test
