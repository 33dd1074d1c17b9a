/*
 * Runs tables of text through the integer and floating-point parsers and compares the result,
 * where nullopt means the text was refused. The whole text has to be a number: blanks, separators,
 * prefixes and trailing characters are rejected. Integers out of range are refused, while doubles
 * out of range become infinity or zero. A bad radix is a caller's error and panics instead.
 */
#include "qor/parse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "qor/panic.hpp"

namespace parse_test {
namespace {

TEST(ParseInt, SignedDecimal) {
  struct Case {
    std::string_view text;
    std::optional<std::int32_t> out;
  };
  // The limits are tested from both sides: 2147483647 is the largest 32-bit value and parses,
  // 2147483648 is one more and gives nullopt, with no wrapping or clamping.
  const Case cases[] = {
      {"12", 12},
      {"+12", 12},
      {"+7", 7},
      {"-12", -12},
      {"-0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"12x", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"1_000", std::nullopt},
      {"1.0", std::nullopt},
      {"１２", std::nullopt},  // full-width digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor::parse_int<std::int32_t>(c.text), c.out) << '"' << c.text << '"';
  }
}

TEST(ParseInt, Unsigned) {
  EXPECT_EQ(qor::parse_int<std::uint64_t>("18446744073709551615"), 18446744073709551615ULL);
  EXPECT_EQ(qor::parse_int<std::uint64_t>("18446744073709551616"), std::nullopt);
  EXPECT_EQ(qor::parse_int<std::uint64_t>("+3"), 3u);
  // An unsigned type refuses the minus sign itself, even before a zero, though the signed parser
  // reads "-0" as 0.
  EXPECT_EQ(qor::parse_int<std::uint64_t>("-0"), std::nullopt);
  EXPECT_EQ(qor::parse_int<std::uint64_t>("-1"), std::nullopt);
  EXPECT_EQ(qor::parse_int<std::uint8_t>("255"), 255);
  EXPECT_EQ(qor::parse_int<std::uint8_t>("256"), std::nullopt);
  EXPECT_EQ(qor::parse_int<std::int64_t>("-9223372036854775808"),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(qor::parse_int<std::int64_t>("9223372036854775808"), std::nullopt);
  EXPECT_EQ(qor::parse_int<std::int8_t>("-128"), -128);
  EXPECT_EQ(qor::parse_int<std::int8_t>("128"), std::nullopt);
}

TEST(ParseInt, Radix) {
  EXPECT_EQ(qor::parse_int<std::uint32_t>("ff", 16), 255u);
  EXPECT_EQ(qor::parse_int<std::uint32_t>("FF", 16), 255u);
  EXPECT_EQ(qor::parse_int<std::uint32_t>("0xff", 16), std::nullopt);
  EXPECT_EQ(qor::parse_int<std::uint32_t>("g", 16), std::nullopt);
  // Binary 101 is 4 + 1, so the signed result is -5.
  EXPECT_EQ(qor::parse_int<std::int32_t>("-101", 2), -5);
  EXPECT_EQ(qor::parse_int<std::int32_t>("2", 2), std::nullopt);
  // In radix 36 the digit z counts 35, giving 35 * 36 + 35 = 1295.
  EXPECT_EQ(qor::parse_int<std::uint64_t>("zz", 36), 35u * 36u + 35u);
  EXPECT_EQ(qor::parse_int<std::uint64_t>("ffffffffffffffff", 16), ~0ULL);
  // Seventeen hex digits make 16^16 = 2^64, one past the largest 64-bit value.
  EXPECT_EQ(qor::parse_int<std::uint64_t>("10000000000000000", 16), std::nullopt);
  EXPECT_THROW(qor::parse_int<std::int32_t>("1", 1), qor::Panic);
  // The text alone would give nullopt for an unsigned type; the panic shows that a bad radix takes
  // precedence over bad text.
  EXPECT_THROW(qor::parse_int<std::uint32_t>("-1", 37), qor::Panic);
}

TEST(ParseF64, AcceptedForms) {
  struct Case {
    std::string_view text;
    double out;
  };
  // Either side of the decimal point may be empty, but not both. 1e400 is too large for a double
  // and yields infinity, 1e-400 is too small and yields 0.
  const Case cases[] = {
      {"0", 0.0},
      {"12", 12.0},
      {"+12", 12.0},
      {"-12", -12.0},
      {"1.5", 1.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"-.5", -0.5},
      {"1e3", 1000.0},
      {"1E3", 1000.0},
      {"1e+3", 1000.0},
      {"2.5e-3", 0.0025},
      {"5.e2", 500.0},
      {".5e1", 5.0},
      {"0.1", 0.1},
      {"0.30000000000000004", 0.30000000000000004},
      {"1e400", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"1e-400", 0.0},
      {"inf", HUGE_VAL},
      {"+Infinity", HUGE_VAL},
      {"-INF", -HUGE_VAL},
      {"iNfInItY", HUGE_VAL},
      {"000000000000000000000000000000001", 1.0},
  };
  for (const Case& c : cases) {
    const std::optional<double> got = qor::parse_f64(c.text);
    ASSERT_TRUE(got.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(*got, c.out) << '"' << c.text << '"';
  }
  // -0.0 == 0.0 holds, so the table's comparison could not notice a lost sign; signbit can.
  EXPECT_TRUE(std::signbit(*qor::parse_f64("-0")));
  EXPECT_TRUE(std::signbit(*qor::parse_f64("-1e-400")));
  // NaN compares unequal to itself, so it can't go in the table above.
  for (std::string_view nan : {"nan", "NaN", "+nan", "-NAN"}) {
    const std::optional<double> got = qor::parse_f64(nan);
    ASSERT_TRUE(got.has_value()) << nan;
    EXPECT_TRUE(std::isnan(*got)) << nan;
  }
}

TEST(ParseF64, RejectedForms) {
  for (std::string_view text :
       {"",          "+",   "-",   ".",   "+.",    "e5",    ".e5",    "1e",   "1e+", "1e-",
        "1.2.3",     " 1",  "1 ",  "1x",  "0x1p3", "0x10",  "nan(1)", "nanx", "in",  "infinit",
        "infinityy", "++1", "1,5", "1_0", "１",    "1e5.0", "--1",    "+-1",  "inf1"}) {
    EXPECT_EQ(qor::parse_f64(text), std::nullopt) << '"' << text << '"';
  }
  // The explicit length keeps the NUL inside the view; without it the text would be a valid "1".
  EXPECT_EQ(qor::parse_f64(std::string_view("1\0", 2)), std::nullopt);
}

}  // namespace
}  // namespace parse_test
