// The value texts of the native controls and the calendar and colour rules behind them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "controls/control_values.hpp"
#include "widgets/button_style.hpp"

namespace qor_toolkit_gtk::control_values_test {
namespace {

using qor_core::ClockTime;
using qor_core::PackedDate;

// Any count of seconds is taken modulo 86400, so it lands on a clock time from 00:00:00 to
// 23:59:59, whatever its sign or size.
TEST(ControlValues, SecondsWrapIntoOneDay) {
  struct Case {
    std::int64_t seconds;
    ClockTime time;
  };
  // Negative counts run back from midnight: -1 is 23:59:59, and -86401 is a whole day and one
  // second back, so the same time. The remainder of a negative number is negative in C++ and has
  // to be brought up by a day. For the smallest 64-bit value it is -55808, and 86400 - 55808 =
  // 30592 s, which is 8:29:52. Negating that value first would overflow.
  const Case cases[] = {
      {0, {0, 0, 0}},
      {-1, {23, 59, 59}},
      {86400, {0, 0, 0}},
      {86399, {23, 59, 59}},
      {9 * 3600 + 5 * 60 + 7, {9, 5, 7}},
      {-86401, {23, 59, 59}},
      {std::numeric_limits<std::int64_t>::min(), {8, 29, 52}},
  };
  for (const Case& c : cases) EXPECT_EQ(seconds_to_hms(c.seconds), c.time) << c.seconds;
}

TEST(ControlValues, OnlyDatesOfTheCalendarAreValid) {
  struct Case {
    std::int32_t year;
    std::uint8_t month;
    std::uint8_t day;
    bool valid;
  };
  // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 has one. The leap
  // rule runs on below year 1: -4 divides by 4 and is a leap year. Month 0, day 0 and day 255, the
  // largest the type holds, must be refused too.
  const Case cases[] = {
      {2024, 2, 29, true}, {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
      {2023, 4, 30, true}, {2023, 4, 31, false}, {2023, 12, 31, true}, {2023, 13, 1, false},
      {2023, 0, 1, false}, {2023, 1, 0, false},  {-4, 2, 29, true},    {2023, 1, 255, false},
  };
  for (const Case& c : cases) {
    const auto date = is_valid_date(c.year, c.month, c.day);
    // Month and day are cast to int because a stream prints a uint8_t as a character.
    EXPECT_EQ(date.has_value(), c.valid) << c.year << "-" << int(c.month) << "-" << int(c.day);
    if (date) {
      // The parentheses keep the commas inside the braces from splitting the macro's arguments.
      EXPECT_EQ(*date, (PackedDate{c.year, c.month, c.day}));
    }
  }
}

TEST(ControlValues, DatesAndTimesArePaddedWithZeros) {
  EXPECT_EQ(format_date({2024, 3, 5}), "2024-03-05");
  EXPECT_EQ(format_date({12345, 11, 30}), "12345-11-30");
  // The year has at least four digits, and a minus sign stands before them without using one up.
  // Longer years are not cut.
  EXPECT_EQ(format_date({33, 1, 1}), "0033-01-01");
  EXPECT_EQ(format_date({-33, 1, 1}), "-0033-01-01");
  // Seconds are left out when they are zero.
  EXPECT_EQ(format_time({9, 5, 0}), "09:05");
  EXPECT_EQ(format_time({9, 5, 7}), "09:05:07");
  EXPECT_EQ(format_time({23, 59, 59}), "23:59:59");
}

TEST(ControlValues, ADateLabelFallsBackToTheDateTextWhenTheDayCannotBeMade) {
  EXPECT_EQ(date_label_text({2023, 2, 29}), "2023-02-29");
  EXPECT_EQ(date_label_text({0, 1, 1}), "0000-01-01");
  // Only a non-empty text is asked for a real day, so its wording is not pinned here.
  EXPECT_FALSE(date_label_text({2024, 3, 5}).empty());
}

TEST(ControlValues, ColoursAndStepperValuesAreShortestDecimals) {
  EXPECT_EQ(format_color(1, 0, 0, 1), "1 0 0 1");
  // A channel the toolkit holds in single precision shows its own value, widened.
  const float grey = 128.0f / 255.0f;
  // The float nearest 128/255 differs from the double nearest it, which would print as
  // 0.5019607843137255. The expected digits are those of the float.
  EXPECT_EQ(format_color(grey, grey, grey, 1.0f),
            "0.501960813999176 0.501960813999176 0.501960813999176 1");
  EXPECT_EQ(format_color(0.25, 0.5, 0.75, 0.1), "0.25 0.5 0.75 0.1");
  EXPECT_EQ(stepper_value_text(2.5), "2.5");
  EXPECT_EQ(stepper_value_text(3), "3");
  // The sum is not the double nearest 0.3, so all 17 digits are needed to read the same value
  // back.
  EXPECT_EQ(stepper_value_text(0.1 + 0.2), "0.30000000000000004");
  // Large values are written out in full, with no exponent.
  EXPECT_EQ(stepper_value_text(1e21), "1000000000000000000000");
}

TEST(ControlValues, ContrastTextIsBlackOnATie) {
  const qor_core::Rgba black{0, 0, 0, 1};
  const qor_core::Rgba white{1, 1, 1, 1};
  // At this red the two contrast ratios are exactly equal.
  EXPECT_EQ(contrast_text_color({0.9273208060117849, 0, 0, 1}), black);
  EXPECT_EQ(contrast_text_color({1, 1, 1, 1}), black);
  EXPECT_EQ(contrast_text_color({0, 0, 0, 1}), white);
  // Blue adds little to relative luminance, 0.0722 at full strength, so white contrasts with it at
  // about 8.6 to 1 and black at only about 2.4 to 1.
  EXPECT_EQ(contrast_text_color({0, 0, 1, 1}), white);
  // Channels are held to 0..1 first.
  EXPECT_EQ(contrast_text_color({-5, -5, -5, 1}), white);
  EXPECT_EQ(contrast_text_color({7, 7, 7, 1}), black);
}

}  // namespace
}  // namespace qor_toolkit_gtk::control_values_test
