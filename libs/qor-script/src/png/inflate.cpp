// Deflate decompression: stored, fixed and dynamic Huffman blocks. Symbols come from look-up
// tables; the rare long code, and the bits at the very end of the input, are read bit by bit, so
// every failure is met at the same bit as a plain canonical decoder would meet it. Code-length
// sets are not checked for completeness; a bad code shows when it is met.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "huffman_table.hpp"
#include "inflate_impl.hpp"
#include "png/png.hpp"

namespace qor_script {
namespace detail {
namespace {

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr std::size_t kMaxMatch = 258;
// Room past a back reference that the 8-byte copy may overwrite before the next write does.
constexpr std::size_t kCopySlack = 8;
// Deflate writes at most 258 bytes per 2 bits of input.
constexpr std::uint64_t kMaxExpansion = 1032;
// The most set aside before any output exists (an 8192 x 8192 RGBA image).
constexpr std::uint64_t kMaxReserve = std::uint64_t{256} << 20;
// Output is zeroed and made usable in steps of this size, just ahead of the bytes written.
constexpr std::uint64_t kGrowStep = 256 << 10;

const HuffmanTable& fixed_literals() {
  static const HuffmanTable table = [] {
    std::array<std::uint8_t, 288> lengths{};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    }
    return HuffmanTable(lengths);
  }();
  return table;
}

const HuffmanTable& fixed_distances() {
  static const HuffmanTable table = [] {
    std::array<std::uint8_t, 30> lengths{};
    lengths.fill(5);
    return HuffmanTable(lengths);
  }();
  return table;
}

class Inflater {
 public:
  Inflater(std::span<const std::uint8_t> in, std::uint64_t keep) : in_(in), keep_(keep) {
    // Room is set aside once for what will be kept, as far as the input can produce it; pages
    // are touched only as output arrives, so a stream that fails early costs little. Only an
    // unbounded inflate, or an image beyond kMaxReserve, moves its output as it grows.
    const std::uint64_t most = in.size() * kMaxExpansion + kMaxMatch;
    const std::uint64_t room = keep == std::numeric_limits<std::uint64_t>::max()
                                   ? std::min<std::uint64_t>(most, in.size() * 4 + 1024)
                                   : std::min({keep, most, kMaxReserve});
    out_.reserve(static_cast<std::size_t>(room));
  }

  // The output, or the first failure met.
  qor::Expected<std::vector<std::uint8_t>> run() {
    bool last = false;
    while (!last && error_.empty()) {
      last = bits(1) == 1;
      const std::uint32_t type = bits(2);
      if (!error_.empty()) break;
      switch (type) {
        case 0:
          stored();
          break;
        case 1:
          block(fixed_literals(), fixed_distances());
          break;
        case 2:
          dynamic();
          break;
        default:
          fail("bad deflate block type");
      }
    }
    if (!error_.empty()) {
      return qor::Expected<std::vector<std::uint8_t>>::failure(std::string(error_));
    }
    out_.resize(at_);
    return std::move(out_);
  }

 private:
  // Keeps the first failure; later reads then give 0 and the callers stop at their next check.
  void fail(std::string_view text) {
    if (error_.empty()) error_ = text;
  }

  // Tops the bit buffer up to at least 56 bits while input lasts. Bits above bit_count_ may
  // already hold the following input bytes, in place; they are never read before they count.
  [[gnu::always_inline]] void refill() {
    if (in_.size() - pos_ >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, in_.data() + pos_, sizeof word);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      bit_buffer_ |= word << bit_count_;
      pos_ += static_cast<std::size_t>((63 - bit_count_) >> 3);
      bit_count_ |= 56;
      return;
    }
    refill_bytewise();
  }

  [[gnu::noinline]] void refill_bytewise() {
    while (bit_count_ <= 56 && pos_ < in_.size()) {
      bit_buffer_ |= static_cast<std::uint64_t>(in_[pos_++]) << bit_count_;
      bit_count_ += 8;
    }
  }

  std::uint32_t bits(int n) {
    if (bit_count_ < n) {
      refill();
      if (bit_count_ < n) {
        fail("deflate data ran out");
        return 0;
      }
    }
    const auto value = static_cast<std::uint32_t>(bit_buffer_ & ((std::uint64_t{1} << n) - 1));
    bit_buffer_ >>= n;
    bit_count_ -= n;
    return value;
  }

  // Room for n more kept bytes at at_ (plus the copy slack when asked), growing an unbounded
  // output; false once the kept part is full.
  bool make_room(std::size_t n) {
    if (at_ + n <= out_.size()) return true;
    if (out_.size() >= keep_) return false;
    std::uint64_t wanted = std::max<std::uint64_t>(out_.size() + kGrowStep, at_ + n);
    if (wanted > out_.capacity()) wanted = std::max<std::uint64_t>(wanted, out_.capacity() * 2);
    out_.resize(static_cast<std::size_t>(std::min(wanted, keep_)));
    return at_ + n <= out_.size();
  }

  void put(std::uint8_t byte) {
    if (at_ < out_.size() || make_room(1)) {
      out_[at_++] = byte;
    } else {
      ++dropped_;
    }
  }

  void stored() {
    // Drop the rest of the current byte and give back the whole bytes read ahead.
    pos_ -= static_cast<std::size_t>(bit_count_ >> 3);
    bit_buffer_ = 0;
    bit_count_ = 0;
    if (in_.size() - pos_ < 4) return fail("short stored block");
    const std::size_t len = in_[pos_] | static_cast<std::size_t>(in_[pos_ + 1]) << 8;
    pos_ += 4;  // LEN and NLEN; NLEN is not compared
    if (in_.size() - pos_ < len) return fail("short stored block");
    const std::uint8_t* from = in_.data() + pos_;
    pos_ += len;
    if (dropped_ == 0) {
      make_room(len);
      const std::size_t kept = std::min(len, out_.size() - at_);
      if (kept > 0) std::memcpy(out_.data() + at_, from, kept);
      at_ += kept;
      dropped_ += len - kept;
    } else {
      dropped_ += len;
    }
  }

  void dynamic() {
    const std::size_t literal_count = bits(5) + 257;
    const std::size_t distance_count = bits(5) + 1;
    const std::size_t code_length_count = bits(4) + 4;
    std::array<std::uint8_t, 19> code_lengths{};
    for (std::size_t i = 0; i < code_length_count; ++i) {
      code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(bits(3));
    }
    if (!error_.empty()) return;
    const HuffmanTable code_length_code(code_lengths);
    std::array<std::uint8_t, 288 + 32> lengths{};
    const std::size_t total = literal_count + distance_count;
    std::size_t i = 0;
    while (i < total) {
      const int symbol = decode(code_length_code);
      if (symbol < 0) return;
      if (symbol < 16) {
        lengths[i++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t value = 0;
      std::size_t repeat = 0;
      if (symbol == 16) {
        if (i == 0) return fail("repeat with no previous length");
        value = lengths[i - 1];
        repeat = 3 + bits(2);
      } else if (symbol == 17) {
        repeat = 3 + bits(3);
      } else {
        repeat = 11 + bits(7);
      }
      if (!error_.empty()) return;
      if (i + repeat > total) return fail("too many code lengths");
      std::fill_n(lengths.begin() + static_cast<std::ptrdiff_t>(i), repeat, value);
      i += repeat;
    }
    const std::span<const std::uint8_t> all(lengths.data(), total);
    const HuffmanTable literals(all.first(literal_count));
    const HuffmanTable distances(all.subspan(literal_count));
    block(literals, distances);
  }

  void block(const HuffmanTable& literals, const HuffmanTable& distances) {
    for (;;) {
      const int symbol = decode(literals);
      if (symbol < 0) return;
      if (symbol < 256) {
        put(static_cast<std::uint8_t>(symbol));
        continue;
      }
      if (symbol == 256) return;
      const int length_index = symbol - 257;
      if (length_index >= static_cast<int>(kLengthBase.size())) return fail("bad length code");
      const std::size_t length = kLengthBase[length_index] + bits(kLengthExtra[length_index]);
      if (!error_.empty()) return;
      const int distance_index = decode(distances);
      if (distance_index < 0) return;
      if (distance_index >= static_cast<int>(kDistanceBase.size())) {
        return fail("bad distance code");
      }
      const std::size_t distance =
          kDistanceBase[distance_index] + bits(kDistanceExtra[distance_index]);
      if (!error_.empty()) return;
      if (distance > at_ + dropped_) return fail("distance before the start");
      copy(distance, length);
    }
  }

  // Appends `length` bytes from `distance` back; the copy may overlap what it writes.
  void copy(std::size_t distance, std::size_t length) {
    if (dropped_ == 0 && make_room(length + kCopySlack)) {
      std::uint8_t* to = out_.data() + at_;
      const std::uint8_t* from = to - distance;
      at_ += length;
      if (distance >= kCopySlack) {
        // Whole words; each reads bytes written before it, and the last may run past the end
        // into the slack, which later writes replace.
        for (std::size_t k = 0; k < length; k += 8) std::memcpy(to + k, from + k, 8);
      } else if (distance == 1) {
        std::memset(to, *from, length);
      } else {
        for (std::size_t k = 0; k < length; ++k) to[k] = from[k];
      }
      return;
    }
    for (std::size_t k = 0; k < length; ++k) {
      if (dropped_ == 0 && (at_ < out_.size() || make_room(1))) {
        out_[at_] = out_[at_ - distance];
        ++at_;
      } else {
        ++dropped_;
      }
    }
  }

  // The next symbol, or -1 after a failure. Inlined into the block loop; only the rare cases
  // leave it.
  [[gnu::always_inline]] int decode(const HuffmanTable& table) {
    if (bit_count_ < kMaxCodeBits) refill();
    if (bit_count_ >= kFastBits) {
      const std::uint16_t entry = table.fast[bit_buffer_ & ((1u << kFastBits) - 1)];
      if (entry != 0) {
        const int length = entry & 15;
        bit_buffer_ >>= length;
        bit_count_ -= length;
        return entry >> 4;
      }
    }
    return decode_rare(table);
  }

  // A code longer than kFastBits, one that matches nothing, or the last bits of the input.
  [[gnu::noinline]] int decode_rare(const HuffmanTable& table) {
    if (bit_count_ < kFastBits) return decode_bit_by_bit(table, 1, 0, 0, 0);
    // No code of up to kFastBits bits: read those bits as a plain decoder would, most
    // significant first, and go on from the next length.
    int code = 0;
    for (int k = 0; k < kFastBits; ++k) code = code << 1 | static_cast<int>(bits(1));
    return decode_bit_by_bit(table, kFastBits + 1, code << 1, table.first_after_fast,
                             table.index_after_fast);
  }

  // The canonical walk from length `from_length`, with the code read so far and the walk's
  // first code and symbol index at that length.
  int decode_bit_by_bit(const HuffmanTable& table, int from_length, int code, int first,
                        int index) {
    for (int len = from_length; len <= kMaxCodeBits; ++len) {
      code |= static_cast<int>(bits(1));
      if (!error_.empty()) return -1;
      const int count = table.counts[len];
      if (code - first < count) {
        const int at = index + (code - first);
        if (at >= static_cast<int>(table.symbol_count)) {
          fail("bad Huffman symbol");
          return -1;
        }
        return table.symbols[at];
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    fail("bad Huffman code");
    return -1;
  }

  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  std::uint64_t bit_buffer_ = 0;
  int bit_count_ = 0;
  std::uint64_t keep_;
  std::vector<std::uint8_t> out_;  // its first at_ bytes are the output kept so far
  std::size_t at_ = 0;
  std::uint64_t dropped_ = 0;  // bytes produced past what is kept
  std::string_view error_;     // the first failure; empty while all is well
};

}  // namespace

qor::Expected<std::vector<std::uint8_t>> inflate_at_most(std::span<const std::uint8_t> data,
                                                         std::uint64_t keep) {
  return Inflater(data, keep).run();
}

}  // namespace detail

qor::Expected<std::vector<std::uint8_t>> inflate(std::span<const std::uint8_t> data) {
  return detail::inflate_at_most(data, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace qor_script
