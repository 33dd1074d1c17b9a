/*
 * Checks that QOR_CAPTURE_SCALE yields a scale only when its whole text, surrounding blanks aside,
 * is a number from 0.5 to 4, and that scaled sizes become whole pixel counts.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>

#include "shell/capture_scale.hpp"

namespace qor_toolkit_gtk::capture_scale_test {
namespace {

TEST(CaptureScale, ReadsTheEnvironmentEachTime) {
  ::unsetenv("QOR_CAPTURE_SCALE");
  EXPECT_FALSE(capture_scale());
  const struct {
    const char* value;
    std::optional<double> scale;
  } cases[] = {
      {"2", 2.0},   {" 1.5 ", 1.5}, {"0.5", 0.5}, {"4", 4.0}, {"\t3e0\n", 3.0},
      {"0.49", {}}, {"4.01", {}},   {"0", {}},    {"-2", {}}, {"inf", {}},
      {"NaN", {}},  {"", {}},       {"abc", {}},  {"2x", {}}, {"\xff", {}},
  };
  for (const auto& c : cases) {
    ::setenv("QOR_CAPTURE_SCALE", c.value, 1);
    EXPECT_EQ(capture_scale(), c.scale) << c.value;
  }
}

TEST(CaptureScale, PixelSizes) {
  // 100.2 * 2 is 200.4, and the part pixel counts as a whole one: 201.
  EXPECT_EQ(scaled_pixel_size(100.2, 50, 2), (PixelSize{201, 100}));
  EXPECT_EQ(scaled_pixel_size(-3, 10, 1), (PixelSize{0, 10}));
  EXPECT_EQ(scaled_pixel_size(10, 10, std::nan("")), (PixelSize{0, 0}));
  // 4e300 is held at the largest 32-bit value.
  EXPECT_EQ(scaled_pixel_size(1e300, 1, 4), (PixelSize{4294967295u, 4}));
}

}  // namespace
}  // namespace qor_toolkit_gtk::capture_scale_test
