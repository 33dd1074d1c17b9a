#pragma once

// Canonical Huffman codes of deflate (code lengths 0 to 15, 0 meaning no code), with a look-up
// table that answers every code of up to kFastBits bits from one peek at the bit buffer. Longer
// codes, and bit patterns that match no code, continue bit by bit from where the table stops.

#include <array>
#include <cstdint>
#include <span>

namespace qor_script::detail {

constexpr int kMaxCodeBits = 15;
constexpr int kFastBits = 10;
constexpr std::size_t kMaxSymbols = 288;

struct HuffmanTable {
  // Codes per length, and the symbols ordered by code length, then by value.
  std::array<std::uint16_t, kMaxCodeBits + 1> counts{};
  std::array<std::uint16_t, kMaxSymbols> symbols{};
  std::uint16_t symbol_count = 0;
  // Indexed by the next kFastBits bits of the stream (first bit lowest): symbol << 4 | length,
  // or 0 when no code of at most kFastBits bits starts with those bits.
  std::array<std::uint16_t, 1u << kFastBits> fast{};
  // The canonical walk's state after kFastBits lengths: the first code of the next length and
  // the index of its first symbol.
  int first_after_fast = 0;
  int index_after_fast = 0;

  explicit HuffmanTable(std::span<const std::uint8_t> lengths);
};

}  // namespace qor_script::detail
