// Deflate decompression: stored, fixed and dynamic Huffman blocks, canonical codes decoded bit
// by bit. Code-length sets are not checked for completeness; a bad code shows when it is met.

#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "inflate_impl.hpp"
#include "qor_script/png.hpp"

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
constexpr int kMaxBits = 15;

// Canonical Huffman table: codes per length, symbols ordered by length then value.
struct Huffman {
  std::array<std::uint16_t, kMaxBits + 1> counts{};
  std::vector<std::uint16_t> symbols;

  explicit Huffman(std::span<const std::uint8_t> lengths) {
    for (const std::uint8_t len : lengths) ++counts[len];
    counts[0] = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] == len) symbols.push_back(static_cast<std::uint16_t>(symbol));
      }
    }
  }
};

class Inflater {
 public:
  Inflater(std::span<const std::uint8_t> in, std::uint64_t keep) : in_(in), keep_(keep) {}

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
    return std::move(out_);
  }

 private:
  // Keeps the first failure; later reads then give 0 and the callers stop at their next check.
  void fail(std::string_view text) {
    if (error_.empty()) error_ = text;
  }

  std::uint32_t bits(int n) {
    while (bit_count_ < n) {
      if (pos_ >= in_.size()) {
        fail("deflate data ran out");
        return 0;
      }
      bit_buffer_ |= static_cast<std::uint32_t>(in_[pos_++]) << bit_count_;
      bit_count_ += 8;
    }
    const std::uint32_t value = bit_buffer_ & ((1u << n) - 1);
    bit_buffer_ >>= n;
    bit_count_ -= n;
    return value;
  }

  void put(std::uint8_t byte) {
    if (total_ < keep_) out_.push_back(byte);
    ++total_;
  }

  void stored() {
    bit_buffer_ = 0;  // the rest of the current byte
    bit_count_ = 0;
    if (in_.size() - pos_ < 4) return fail("short stored block");
    const std::size_t len = in_[pos_] | static_cast<std::size_t>(in_[pos_ + 1]) << 8;
    pos_ += 4;  // LEN and NLEN; NLEN is not compared
    if (in_.size() - pos_ < len) return fail("short stored block");
    for (std::size_t i = 0; i < len; ++i) put(in_[pos_ + i]);
    pos_ += len;
  }

  static const Huffman& fixed_literals() {
    static const Huffman table = [] {
      std::array<std::uint8_t, 288> lengths{};
      for (std::size_t i = 0; i < lengths.size(); ++i) {
        lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
      }
      return Huffman(lengths);
    }();
    return table;
  }

  static const Huffman& fixed_distances() {
    static const Huffman table = [] {
      std::array<std::uint8_t, 30> lengths{};
      lengths.fill(5);
      return Huffman(lengths);
    }();
    return table;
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
    const Huffman code_length_code(code_lengths);
    std::vector<std::uint8_t> lengths(literal_count + distance_count, 0);
    std::size_t i = 0;
    while (i < lengths.size()) {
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
      if (i + repeat > lengths.size()) return fail("too many code lengths");
      for (std::size_t r = 0; r < repeat; ++r) lengths[i++] = value;
    }
    const std::span<const std::uint8_t> all(lengths);
    block(Huffman(all.first(literal_count)), Huffman(all.subspan(literal_count)));
  }

  void block(const Huffman& literals, const Huffman& distances) {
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
      if (distance > total_) return fail("distance before the start");
      for (std::size_t k = 0; k < length; ++k) {
        if (total_ < keep_) {
          out_.push_back(out_[out_.size() - distance]);  // may overlap what it writes
        }
        ++total_;
      }
    }
  }

  // The next symbol, or -1 after a failure.
  int decode(const Huffman& table) {
    int code = 0;
    int first = 0;
    int index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= static_cast<int>(bits(1));
      if (!error_.empty()) return -1;
      const int count = table.counts[len];
      if (code - first < count) {
        const int at = index + (code - first);
        if (at >= static_cast<int>(table.symbols.size())) {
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
  std::uint32_t bit_buffer_ = 0;
  int bit_count_ = 0;
  std::uint64_t keep_;
  std::uint64_t total_ = 0;  // bytes produced, kept or not
  std::vector<std::uint8_t> out_;
  std::string_view error_;  // the first failure; empty while all is well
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
