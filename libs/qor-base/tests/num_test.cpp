/*
 * Checks numeric helpers that return a defined result for input where plain C++ arithmetic or
 * conversion would be undefined or wrap around. Conversions and additions stop at the limits of
 * the target type, NaN becomes zero where an integer is wanted, and a deadline never passes the
 * end of its clock. The tables put values right at each limit beside ordinary ones.
 */
#include "qor/num.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace num_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumSatCast, UnsignedSixtyFour) {
  struct Case {
    double in;
    std::uint64_t out;
  };
  // Doubles just below 2^64 are 2048 apart, so 2^64 - 2048 is the last one that converts exactly.
  // 2^64 itself already gives the maximum.
  const Case cases[] = {
      {1e30, 18446744073709551615ULL},
      {kNaN, 0},
      {kInf, 18446744073709551615ULL},
      {-kInf, 0},
      {-1.0, 0},
      {-0.9, 0},
      {0.0, 0},
      {2.9, 2},
      {18446744073709551616.0, 18446744073709551615ULL},  // 2^64, just beyond
      {18446744073709549568.0, 18446744073709549568ULL},  // largest double below 2^64
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor::sat_cast<std::uint64_t>(c.in), c.out) << c.in;
  }
}

TEST(NumSatCast, SignedTruncatesAndSaturates) {
  struct Case {
    double in;
    std::int32_t out;
  };
  // The fraction is dropped towards zero, so 2147483647.9 still fits, while 2147483648.0 is cut to
  // the limit. The minimum is written as a difference so that each literal fits an int.
  const Case cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {-0.5, 0},
      {kNaN, 0},
      {2147483647.9, 2147483647},
      {2147483648.0, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-2147483649.0, -2147483647 - 1},
      {1e300, 2147483647},
      {-kInf, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor::sat_cast<std::int32_t>(c.in), c.out) << c.in;
  }
  // 9.3e18 lies just above 2^63, which is about 9.22e18.
  EXPECT_EQ(qor::sat_cast<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(qor::sat_cast<std::int64_t>(-9.3e18), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(qor::sat_cast<std::uint8_t>(300.0), 255);
  EXPECT_EQ(qor::sat_cast<std::int8_t>(-200.0), -128);
}

TEST(NumNativePx, RoundsHalfAwayFromZeroAndClamps) {
  struct Case {
    double in;
    std::int32_t out;
  };
  // Halves move away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3, where rounding to
  // even would give 2 and -2. 2147483646.5 rounds up to exactly the largest result.
  const Case cases[] = {
      {0.5, 1},
      {1.5, 2},
      {2.5, 3},
      {-0.5, -1},
      {-2.5, -3},
      {0.49, 0},
      {kNaN, 0},
      {1e10, 2147483647},
      {-1e10, -2147483647 - 1},
      {kInf, 2147483647},
      {2147483646.5, 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor::to_native_px(c.in), c.out) << c.in;
  }
}

TEST(NumClampOr, KeepsValueWhenBoundsAreUnusable) {
  EXPECT_EQ(qor::clamp_or(5.0, 0.0, 3.0), 3.0);
  EXPECT_EQ(qor::clamp_or(-1.0, 0.0, 3.0), 0.0);
  EXPECT_EQ(qor::clamp_or(2.0, 0.0, 3.0), 2.0);
  // One NaN bound is enough to leave the value alone, even though the other bound would have cut 5
  // to 3. Bounds in the wrong order have the same effect, for integers too.
  EXPECT_EQ(qor::clamp_or(5.0, kNaN, 3.0), 5.0);
  EXPECT_EQ(qor::clamp_or(5.0, 0.0, kNaN), 5.0);
  EXPECT_EQ(qor::clamp_or(5.0, 4.0, 1.0), 5.0);  // lo > hi
  EXPECT_TRUE(std::isnan(qor::clamp_or(kNaN, 0.0, 1.0)));
  EXPECT_EQ(qor::clamp_or(7, 0, 3), 3);
  EXPECT_EQ(qor::clamp_or(7, 9, 3), 7);
}

TEST(NumSatAdd, StopsAtTheLimits) {
  EXPECT_EQ(qor::sat_add<std::int32_t>(2147483000, 1000), 2147483647);
  EXPECT_EQ(qor::sat_add<std::int32_t>(-2147483000, -1000), -2147483647 - 1);
  EXPECT_EQ(qor::sat_add<std::int32_t>(5, -7), -2);
  // Plain unsigned addition would wrap around to 3 here.
  EXPECT_EQ(qor::sat_add<std::uint64_t>(~0ULL - 1, 5), ~0ULL);
  EXPECT_EQ(qor::sat_add<std::uint32_t>(1, 2), 3u);
}

TEST(NumSaturatingDeadline, HandlesEveryInput) {
  using Clock = std::chrono::steady_clock;
  // The time is taken once, so each result can be compared with it exactly.
  const Clock::time_point now = Clock::now();
  EXPECT_EQ(qor::saturating_deadline(now, 1.5) - now, std::chrono::milliseconds(1500));
  EXPECT_EQ(qor::saturating_deadline(now, 0.0), now);
  // Negative and NaN delays mean a deadline of right now, neither one in the past nor one that
  // never comes.
  EXPECT_EQ(qor::saturating_deadline(now, -3.0), now);
  EXPECT_EQ(qor::saturating_deadline(now, -kInf), now);
  EXPECT_EQ(qor::saturating_deadline(now, kNaN), now);
  EXPECT_EQ(qor::saturating_deadline(now, 1e300), Clock::time_point::max());
  EXPECT_EQ(qor::saturating_deadline(now, kInf), Clock::time_point::max());
  // Close to the limit: the sum itself would overflow the clock's count.
  EXPECT_EQ(qor::saturating_deadline(Clock::time_point::max() - std::chrono::seconds(1), 2.0),
            Clock::time_point::max());
}

}  // namespace
}  // namespace num_test
