/*
 * Compares two families of text output with exact strings. The display form writes a double in
 * fixed notation with the shortest digits that identify it. The debug form marks floats with ".0"
 * or an exponent, quotes and escapes strings, and wraps optionals and lists around those quoted
 * strings.
 */
#include "qor/text_forms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text_forms_test {
namespace {

// Text is compared instead of the number, so NaN can sit in the same tables as ordinary values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct FloatCase {
  double in;
  std::string_view out;
};

TEST(TextFormsDisplay, ShortestFixedText) {
  // 0.1 + 0.2 is not the double nearest to 0.3, so it needs all 17 digits; 1.0 needs one and gets
  // no decimal point.
  const FloatCase cases[] = {
      {1.0, "1"},
      {3.0, "3"},
      {0.5, "0.5"},
      {-2.25, "-2.25"},
      {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100.0, "100"},
      {-0.0, "-0"},
      {0.0, "0"},
      {kNaN, "NaN"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {123456789.125, "123456789.125"},
  };
  for (const FloatCase& c : cases) {
    EXPECT_EQ(qor::display_f64(c.in), c.out) << c.out;
  }
  // The extremes fit and keep every digit in fixed notation.
  EXPECT_EQ(qor::display_f64(5e-324).size(), 2 + 324u);
  // One character more than the positive case, for the sign; "0." takes two and the decimals 324.
  EXPECT_EQ(qor::display_f64(-5e-324).size(), 3 + 324u);
  // The largest double is about 1.8e308, which is 309 digits before the point and none after it.
  EXPECT_EQ(qor::display_f64(std::numeric_limits<double>::max()).size(), 309u);
  EXPECT_EQ(qor::display_f64(-std::numeric_limits<double>::max()).size(), 310u);
}

TEST(TextFormsDebug, FloatText) {
  // The switch to an exponent is pinned on both sides: 9999999999999998.0 stays fixed and 1e16
  // does not; 0.0001 stays fixed and 0.00009 becomes 9e-5.
  const FloatCase cases[] = {
      {1.0, "1.0"},         {0.5, "0.5"},
      {-3.0, "-3.0"},       {0.0, "0.0"},
      {-0.0, "-0.0"},       {1e16, "1e16"},
      {1.5e-7, "1.5e-7"},   {9999999999999998.0, "9999999999999998.0"},
      {0.0001, "0.0001"},   {0.00009, "9e-5"},
      {-2.5e20, "-2.5e20"}, {1e100, "1e100"},
      {5e-324, "5e-324"},   {kNaN, "NaN"},
      {kInf, "inf"},        {-kInf, "-inf"},
  };
  for (const FloatCase& c : cases) {
    EXPECT_EQ(qor::debug_f64(c.in), c.out) << c.out;
  }
}

TEST(TextFormsDebug, QuotedText) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // Characters that would be invisible or merge with their neighbour are escaped by code point,
  // while printable non-ASCII text passes through. Some inputs are split into two literals because
  // a hex escape would otherwise swallow the following "b" as another digit.
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c\n", R"("a\"b\\c\n")"},
      {"it's", R"("it's")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string_view("\0", 1), R"("\0")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"a\xC2\xA0"
       "b",
       R"("a\u{a0}b")"},  // no-break space
      {"a\xE2\x80\x8B"
       "b",
       R"("a\u{200b}b")"},                           // zero width space (Cf)
      {"e\xCC\x81", R"("e\u{301}")"},                // combining acute accent
      {"\xE2\x80\xA8", R"("\u{2028}")"},             // line separator
      {"\xEE\x80\x80", R"("\u{e000}")"},             // private use
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // emoji prints
      {"caf\xC3\xA9 \xE6\x97\xA5", "\"caf\xC3\xA9 \xE6\x97\xA5\""},
      {"\xFF", "\"\xEF\xBF\xBD\""},  // invalid byte read as U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor::debug_str(c.in), c.out);
  }
}

TEST(TextFormsDebug, OptionalsAndLists) {
  EXPECT_EQ(qor::debug_opt(std::optional<std::string>("x")), R"(Some("x"))");
  EXPECT_EQ(qor::debug_opt(std::optional<std::string>()), "None");
  // The quote inside is escaped as well, so the content goes through the same quoting as a plain
  // string.
  EXPECT_EQ(qor::debug_opt(std::optional<std::string_view>("a\"")), R"(Some("a\""))");
  EXPECT_EQ(qor::debug_opt(std::optional<std::string_view>()), "None");

  const std::vector<std::string> two = {"a", "b"};
  EXPECT_EQ(qor::debug_list(two), R"(["a", "b"])");
  EXPECT_EQ(qor::debug_list(std::vector<std::string>{}), "[]");
  const std::vector<std::string_view> one = {"\n"};
  EXPECT_EQ(qor::debug_list(one), R"(["\n"])");
}

}  // namespace
}  // namespace text_forms_test
