#pragma once

// Strict number parsing: the whole text must match, no blanks, no locale.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

namespace qor {

namespace detail {
// Panics for a radix outside 2..36.
void check_radix(unsigned radix);
// Digits of `digits` (no sign) in `radix` as a magnitude; nullopt when empty, a character is
// not a digit of the radix, or the value exceeds `limit`.
std::optional<std::uint64_t> parse_magnitude(std::string_view digits, unsigned radix,
                                             std::uint64_t limit) noexcept;
}  // namespace detail

// An integer: one optional "+" (or "-" for signed types), then at least one digit of the
// radix, nothing else. Overflow is an error; "-0" is an error for unsigned types.
// Radices 2 to 36 (letters in either case); another radix is a programming error.
template <class T>
std::optional<T> parse_int(std::string_view text, unsigned radix = 10) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  static_assert(sizeof(T) <= 8);
  using U = std::make_unsigned_t<T>;
  detail::check_radix(radix);
  bool negative = false;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  } else if (!text.empty() && text.front() == '-') {
    if constexpr (!std::is_signed_v<T>) return std::nullopt;
    negative = true;
    text.remove_prefix(1);
  }
  const std::uint64_t max = static_cast<U>(std::numeric_limits<T>::max());
  const std::optional<std::uint64_t> magnitude =
      detail::parse_magnitude(text, radix, negative ? max + 1 : max);
  if (!magnitude) return std::nullopt;
  if (negative) {
    // Two's complement negation in the unsigned type keeps the minimum representable.
    return static_cast<T>(static_cast<U>(U{0} - static_cast<U>(*magnitude)));
  }
  return static_cast<T>(*magnitude);
}

// A float: optional sign; then "inf", "infinity" or "nan" in any ASCII case, or digits with an
// optional "." (".5" and "5." are fine, "." is not) and an optional exponent with digits.
// Nothing else: no blanks, no hex, no "nan(...)". Overflow gives ±inf, underflow ±0.
std::optional<double> parse_f64(std::string_view text);

}  // namespace qor
