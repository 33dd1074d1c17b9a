/*
 * Parses a size such as "1.5KiB" into an exact number of bytes, or nothing when the text is
 * malformed, not a whole byte count or too large. The text is split into number and unit, and the
 * arithmetic stays in 128-bit integers so that no rounding can hide a fractional byte.
 */
#include "qor_script_protocol/memory_size.hpp"

#include <array>
#include <string>
#include <utility>

#include "qor/text.hpp"

namespace qor_script_protocol {
namespace {

using u128 = unsigned __int128;

// Names are in lower case because the unit is lowered before the lookup. The empty name lets a
// bare number count bytes.
constexpr std::array<std::pair<std::string_view, std::uint64_t>, 14> kUnits = {{
    {"", 1},
    {"b", 1},
    {"k", 1000},
    {"kb", 1000},
    {"m", 1000000},
    {"mb", 1000000},
    {"g", 1000000000},
    {"gb", 1000000000},
    {"t", 1000000000000},
    {"tb", 1000000000000},
    {"kib", 1024},
    {"mib", 1048576},
    {"gib", 1073741824},
    {"tib", 1099511627776},
}};

constexpr u128 kU128Max = ~u128{0};

}  // namespace

std::optional<std::uint64_t> parse_memory_size(std::string_view text) {
  const std::string trimmed = qor::trim_ws(text);
  std::size_t split = 0;
  while (split < trimmed.size() &&
         ((trimmed[split] >= '0' && trimmed[split] <= '9') || trimmed[split] == '.')) {
    ++split;
  }
  const std::string_view number = std::string_view(trimmed).substr(0, split);
  const std::string unit = qor::ascii_lower(qor::trim_ws(std::string_view(trimmed).substr(split)));

  std::optional<std::uint64_t> multiplier;
  for (const auto& [name, factor] : kUnits) {
    if (name == unit) multiplier = factor;
  }
  if (!multiplier) return std::nullopt;

  const std::size_t dot = number.find('.');
  const std::string_view whole = number.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : number.substr(dot + 1);
  if (whole.empty()) return std::nullopt;
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  if (fraction.find('.') != std::string_view::npos) return std::nullopt;

  // n collects the digits without the point and scale is ten to the number of fraction digits. For
  // "1.5KiB", n is 15 and scale 10, so 15 * 1024 / 10 gives 1536.
  u128 n = 0;
  u128 scale = 1;
  const auto push_digit = [&n](char c) {
    const auto digit = static_cast<unsigned>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently.
    if (n > (kU128Max - digit) / 10) return false;
    n = n * 10 + digit;
    return true;
  };
  for (char c : whole) {
    if (!push_digit(c)) return std::nullopt;
  }
  for (char c : fraction) {
    if (!push_digit(c)) return std::nullopt;
    if (scale > kU128Max / 10) return std::nullopt;
    scale *= 10;
  }
  if (*multiplier != 0 && n > kU128Max / *multiplier) return std::nullopt;
  const u128 scaled = n * *multiplier;
  // A remainder means a fraction of a byte: "0.5" gives 5 % 10 = 5 and is refused.
  if (scaled % scale != 0) return std::nullopt;
  const u128 bytes = scaled / scale;
  if (bytes > u128{UINT64_MAX}) return std::nullopt;
  return static_cast<std::uint64_t>(bytes);
}

}  // namespace qor_script_protocol
