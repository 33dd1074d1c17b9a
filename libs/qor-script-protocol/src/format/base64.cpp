/*
 * Turns each three bytes into one 24-bit number and writes it as four 6-bit alphabet positions,
 * then pads what is left.
 */
#include "qor_script_protocol/base64.hpp"

#include <cstdint>

namespace qor_script_protocol {

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t k = 0;
  for (; k + 3 <= bytes.size(); k += 3) {
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into their
    // neighbours' bits.
    const std::uint32_t group =
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k + 1])) << 8 |
        static_cast<unsigned char>(bytes[k + 2]);
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(kAlphabet[(group >> 6) & 63]);
    out.push_back(kAlphabet[group & 63]);
  }
  const std::size_t rest = bytes.size() - k;
  if (rest > 0) {
    // The missing bytes count as zero bits: "M" (0x4D) gives positions 19 and 16, hence "TQ==".
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])) << 16;
    if (rest == 2)
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k + 1])) << 8;
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace qor_script_protocol
