#pragma once

// Number conversions with defined results for every input: float to integer, pixels, clamping,
// saturating sums and deadlines from untrusted seconds.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace qor {

// Float to integer the way the program's "as" conversion works: truncates toward zero,
// saturates at the type's limits (infinities included), NaN gives 0. Never undefined.
template <class Int>
constexpr Int sat_cast(double v) noexcept {
  static_assert(std::is_integral_v<Int> && !std::is_same_v<Int, bool>);
  static_assert(sizeof(Int) <= 8);
  using Limits = std::numeric_limits<Int>;
  if (v != v) return Int{0};  // NaN
  // 2^digits is exactly representable, unlike max() for 64-bit types.
  constexpr double kUpper = static_cast<double>(std::uint64_t{1} << (Limits::digits - 1)) * 2.0;
  if (v >= kUpper) return Limits::max();
  if constexpr (Limits::is_signed) {
    if (v <= -kUpper) return Limits::min();
  } else {
    if (v <= 0.0) return Int{0};
  }
  return static_cast<Int>(v);
}

// A layout value as whole native pixels: rounded half away from zero, saturated to i32,
// NaN gives 0.
std::int32_t to_native_px(double v) noexcept;

// `v` limited to [lo, hi]; `v` comes back unchanged when a bound is NaN or lo > hi, where
// std::clamp would be undefined.
template <class T>
constexpr T clamp_or(T v, std::type_identity_t<T> lo, std::type_identity_t<T> hi) noexcept {
  static_assert(std::is_arithmetic_v<T>);
  if constexpr (std::is_floating_point_v<T>) {
    if (lo != lo || hi != hi) return v;
  }
  if (lo > hi) return v;
  if (v < lo) return lo;
  if (hi < v) return hi;
  return v;
}

// a + b, stuck at the type's limit instead of wrapping or overflowing.
template <class Int>
constexpr Int sat_add(Int a, std::type_identity_t<Int> b) noexcept {
  static_assert(std::is_integral_v<Int> && !std::is_same_v<Int, bool>);
  Int sum{};
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  if constexpr (std::numeric_limits<Int>::is_signed) {
    return b < 0 ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
  } else {
    return std::numeric_limits<Int>::max();
  }
}

// now + seconds without overflow: NaN and negative seconds give `now`, a sum beyond the clock's
// range gives the clock's largest time point.
std::chrono::steady_clock::time_point saturating_deadline(std::chrono::steady_clock::time_point now,
                                                          double seconds) noexcept;

}  // namespace qor
