/*
 * Turns floating-point pixels and seconds into the integer types of the platform and the steady
 * clock.
 */
#include "qor/num.hpp"

#include <cmath>

namespace qor {

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int32_t to_native_px(double v) noexcept { return sat_cast<std::int32_t>(std::round(v)); }

std::chrono::steady_clock::time_point saturating_deadline(std::chrono::steady_clock::time_point now,
                                                          double seconds) noexcept {
  using Clock = std::chrono::steady_clock;
  using Rep = Clock::duration::rep;
  if (!(seconds > 0.0)) return now;  // NaN, zero and negative
  // With a nanosecond clock this is 1e9, so 0.5 seconds become 500,000,000 ticks.
  constexpr double kTicksPerSecond =
      static_cast<double>(Clock::period::den) / static_cast<double>(Clock::period::num);
  const Rep ticks = sat_cast<Rep>(seconds * kTicksPerSecond);
  Rep sum = 0;
  // A deadline past the clock's range becomes the latest time point instead of wrapping into the
  // past.
  if (__builtin_add_overflow(now.time_since_epoch().count(), ticks, &sum)) {
    return Clock::time_point::max();
  }
  return Clock::time_point(Clock::duration(sum));
}

}  // namespace qor
