#pragma once

// Decoding one character of UTF-8, shared by the text helpers.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qor::detail {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedChar {
  char32_t code_point = 0;  // kReplacementChar when `valid` is false
  std::size_t length = 0;   // bytes used: the character, or the maximal ill-formed subpart
  bool valid = false;
};

// The character starting at `at` (< text.size()). An ill-formed sequence yields its maximal
// subpart: the longest prefix that could still start a well-formed sequence, at least one byte.
inline DecodedChar decode_utf8(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t need = 0;
  std::uint8_t second_lo = 0x80;
  std::uint8_t second_hi = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) second_lo = 0xA0;  // no overlong forms
    if (lead == 0xED) second_hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    value = lead & 0x07;
    if (lead == 0xF0) second_lo = 0x90;  // no overlong forms
    if (lead == 0xF4) second_hi = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return {kReplacementChar, 1, false};
  }
  for (std::size_t i = 1; i <= need; ++i) {
    const std::uint8_t lo = i == 1 ? second_lo : 0x80;
    const std::uint8_t hi = i == 1 ? second_hi : 0xBF;
    if (at + i >= text.size() || byte(at + i) < lo || byte(at + i) > hi) {
      return {kReplacementChar, i, false};
    }
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  return {value, need + 1, true};
}

}  // namespace qor::detail
