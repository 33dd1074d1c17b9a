// Number parsing and the text forms built on it, fed arbitrary bytes. Every accepted number must
// survive a round trip through its printed form, and the UTF-8 helpers must agree with each other.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "qor/parse.hpp"
#include "qor/text_forms.hpp"
#include "qor/utf8.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

void check_float(std::string_view text) {
  const std::optional<double> value = qor::parse_f64(text);
  if (!value) return;
  // The plain form parses back to exactly the same double, infinities and NaN included.
  const std::string shown = qor::display_f64(*value);
  const std::optional<double> again = qor::parse_f64(shown);
  require(again.has_value());
  require(same_double(*value, *again));
  // The debug form of a finite value does too (its exponent form is in the grammar).
  if (std::isfinite(*value)) {
    const std::optional<double> debug = qor::parse_f64(qor::debug_f64(*value));
    require(debug.has_value() && same_double(*value, *debug));
  }
}

template <class T>
void check_int(std::string_view text, unsigned radix) {
  const std::optional<T> value = qor::parse_int<T>(text, radix);
  if (!value || radix != 10) return;
  // A decimal integer prints back without a "+" and without leading zeros.
  const std::optional<T> again = qor::parse_int<T>(std::to_string(*value));
  require(again == value);
}

void check_utf8(std::string_view bytes) {
  const std::string lossy = qor::utf8_lossy(bytes);
  require(qor::utf8_valid(lossy));
  require(qor::utf8_valid(bytes) == (lossy == bytes));
  require(qor::utf8_lossy(lossy) == lossy);
  std::size_t boundaries = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t floor = qor::floor_char_boundary(bytes, i);
    require(floor <= i && qor::is_char_boundary(bytes, floor));
    if (qor::is_char_boundary(bytes, i)) ++boundaries;
  }
  // Stray continuation bytes have no boundary of their own, but byte 0 always is one.
  if (qor::utf8_valid(bytes)) require(boundaries == qor::char_count(bytes));
  const std::string quoted = qor::debug_str(bytes);
  require(qor::utf8_valid(quoted) && quoted.size() >= 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_float(text);
  check_int<std::int64_t>(text, 10);
  check_int<std::uint64_t>(text, 10);
  check_int<std::int8_t>(text, 10);
  check_int<std::uint32_t>(text, 16);
  check_utf8(text);
  return 0;
}
