/*
 * Checks the step a width and a height fall into, the comparison of two size classes, and the
 * reading of a top inset from text. The numeric tests are tables run through one function each, so
 * a new edge case is one more row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qor_core/size_class.hpp"

namespace qor_core::size_class_test {
namespace {

TEST(SizeClass, BoundsAreInclusive) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  // The expected class lists the height step first: 839.9 by 100 gives {0, 1}, height step 0 and
  // width step 1. NaN and negative sizes fall to the lowest steps.
  const struct {
    double width, height;
    SizeClass expected;
  } cases[] = {
      {599.9, 479.9, {0, 0}}, {600, 480, {1, 1}},     {1600, 900, {2, 4}}, {1599, 899, {1, 3}},
      {839.9, 100, {0, 1}},   {840, 100, {0, 2}},     {1200, 100, {0, 3}}, {kNan, kNan, {0, 0}},
      {-1, -1, {0, 0}},       {1e300, 1e300, {2, 4}},
  };
  for (const auto& c : cases) {
    const SizeClass got = size_class_for(c.width, c.height);
    EXPECT_EQ(got.height, c.expected.height) << c.width << " x " << c.height;
    EXPECT_EQ(got.width, c.expected.width) << c.width << " x " << c.height;
  }
}

TEST(SizeClass, UnknownIgnoresTheWidthByte) {
  EXPECT_FALSE(SizeClass{}.known());
  // A height of 255 stands for unknown and leaves the width out of the comparison, so widths 0 and
  // 4 compare equal there.
  EXPECT_EQ((SizeClass{255, 0}), (SizeClass{255, 4}));
  EXPECT_NE((SizeClass{255, 1}), (SizeClass{1, 1}));
  EXPECT_NE((SizeClass{1, 2}), (SizeClass{1, 3}));
  EXPECT_EQ((SizeClass{1, 3}), (SizeClass{1, 3}));
}

TEST(SafeAreaInsets, OnlyFiniteNonNegativeTopInsets) {
  const struct {
    std::optional<std::string_view> text;
    double top;
  } cases[] = {
      {"24", 24},  {"0.5", 0.5}, {"+3", 3},  {"-0", 0},    {std::nullopt, 0}, {"", 0},
      {"abc", 0},  {"24px", 0},  {" 24", 0}, {"nan", 0},   {"NaN", 0},        {"inf", 0},
      {"-inf", 0}, {"1e400", 0}, {"-5", 0},  {"-1e-9", 0},
  };
  for (const auto& c : cases) {
    const SafeAreaInsets insets = safe_area_from_text(c.text);
    EXPECT_EQ(insets, (SafeAreaInsets{.top = c.top})) << c.text.value_or("<unset>");
    // Negative zero compares equal to zero, so only the sign bit shows that "-0" became a plain
    // zero.
    EXPECT_FALSE(std::signbit(insets.top)) << c.text.value_or("<unset>");
  }
}

}  // namespace
}  // namespace qor_core::size_class_test
