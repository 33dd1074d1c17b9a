/*
 * Parses integers and doubles from whole strings, independent of the process locale. Integers are
 * built digit by digit under a caller-given limit, while doubles are first checked against a
 * strict grammar and then converted by strtod_l. Malformed text gives nullopt; a bad radix or a
 * missing C locale panics.
 */
#include "qor/parse.hpp"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>

#include "qor/panic.hpp"

namespace qor {

namespace detail {

void check_radix(unsigned radix) {
  if (radix < 2 || radix > 36) panic("parse_int: radix must be in 2..36, got {}", radix);
}

// Takes bare digits without a sign. With radix 16 and limit 255, "ff" goes 15, then 15 * 16 + 15 =
// 255 and passes; "100" reaches 256 and is refused.
std::optional<std::uint64_t> parse_magnitude(std::string_view digits, unsigned radix,
                                             std::uint64_t limit) noexcept {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    // 36 marks a character that is no digit; it is at least as large as any permitted radix, so
    // the check below rejects it.
    unsigned digit = 36;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      digit = static_cast<unsigned>(c - 'a') + 10;
    } else if (c >= 'A' && c <= 'Z') {
      digit = static_cast<unsigned>(c - 'A') + 10;
    }
    if (digit >= radix) return std::nullopt;
    // Checked after each digit, so neither a wrapped value nor one above the limit gets any
    // further.
    if (__builtin_mul_overflow(value, std::uint64_t{radix}, &value) ||
        __builtin_add_overflow(value, std::uint64_t{digit}, &value) || value > limit) {
      return std::nullopt;
    }
  }
  return value;
}

}  // namespace detail

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower_char(text[i]) != lower[i]) return false;
  }
  return true;
}

std::size_t skip_digits(std::string_view text, std::size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

// The number part after the sign: digits, an optional fraction, an optional exponent.
bool is_decimal(std::string_view text) {
  std::size_t at = skip_digits(text, 0);
  std::size_t digit_count = at;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction_end = skip_digits(text, at + 1);
    // Leaves out the point itself: in "1.5" the fraction ends at 3, which adds 3 - 1 - 1 = 1
    // digit.
    digit_count += fraction_end - at - 1;
    at = fraction_end;
  }
  // One digit on either side of the point is enough, so "5." and ".5" pass while "." does not.
  if (digit_count == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent_end = skip_digits(text, at);
    // An exponent mark needs digits after it: "1e" and "1e+" are refused.
    if (exponent_end == at) return false;
    at = exponent_end;
  }
  return at == text.size();
}

// The "C" locale, made once and kept for the process.
locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

}  // namespace

std::optional<double> parse_f64(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  const bool special = equals_ignoring_ascii_case(body, "inf") ||
                       equals_ignoring_ascii_case(body, "infinity") ||
                       equals_ignoring_ascii_case(body, "nan");
  // Keeps out forms that strtod_l would take, such as leading blanks and hexadecimal floats.
  if (!special && !is_decimal(body)) return std::nullopt;
  const locale_t locale = c_locale();
  if (locale == locale_t{}) panic("parse_f64: the C locale is not available");
  // The grammar is checked, so strtod_l reads the whole text; ERANGE only says ±inf or ±0.
  const std::string terminated(text);
  // Restored after the conversion, so an ERANGE from strtod_l does not reach the caller's errno.
  const int saved_errno = errno;
  const double value = strtod_l(terminated.c_str(), nullptr, locale);
  errno = saved_errno;
  return value;
}

}  // namespace qor
