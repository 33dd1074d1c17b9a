#include "huffman_table.hpp"

namespace qor_script::detail {
namespace {

std::uint32_t reverse_bits(std::uint32_t code, int length) {
  std::uint32_t out = 0;
  for (int i = 0; i < length; ++i) {
    out = (out << 1) | (code & 1u);
    code >>= 1;
  }
  return out;
}

}  // namespace

HuffmanTable::HuffmanTable(std::span<const std::uint8_t> lengths) {
  for (const std::uint8_t len : lengths) ++counts[len];
  counts[0] = 0;

  std::array<std::uint16_t, kMaxCodeBits + 2> offsets{};
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    offsets[len + 1] = static_cast<std::uint16_t>(offsets[len] + counts[len]);
  }
  symbol_count = offsets[kMaxCodeBits + 1];
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0)
      symbols[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
  }

  // Canonical codes: the first code of each length follows the codes of the shorter ones. An
  // over-full set of lengths gives codes that do not fit their length; they can never be read.
  int first = 0;
  int index = 0;
  for (int len = 1; len <= kFastBits; ++len) {
    for (int k = 0; k < counts[len]; ++k) {
      const int code = first + k;
      if (code >= (1 << len)) break;
      const std::uint16_t entry =
          static_cast<std::uint16_t>(symbols[index + k] << 4 | static_cast<unsigned>(len));
      for (std::uint32_t at = reverse_bits(static_cast<std::uint32_t>(code), len); at < fast.size();
           at += 1u << len) {
        fast[at] = entry;
      }
    }
    index += counts[len];
    first = (first + counts[len]) << 1;
  }
  first_after_fast = first;
  index_after_fast = index;
}

}  // namespace qor_script::detail
