/*
 * Computes 64-bit hashes: SipHash-1-3 for keyed hashes, row keys and random numbers, and FNV-1a as
 * a simple unkeyed one. The SipHash13 class takes its input in pieces through write() and ends
 * with one finish(). random_u64() runs it over an empty message under keys held per thread, so
 * threads share no state and need no lock.
 */
#include "qor/hash.hpp"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "qor/panic.hpp"

namespace qor {

namespace {

// Needs 0 < b < 64; a shift by 64 would be undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-1-3 over bytes fed in pieces: one compression round per word, three at the end.
class SipHash13 {
 public:
  SipHash13(std::uint64_t k0, std::uint64_t k1)
      : v0_(k0 ^ 0x736f6d6570736575ULL),
        v1_(k1 ^ 0x646f72616e646f6dULL),
        v2_(k0 ^ 0x6c7967656e657261ULL),
        v3_(k1 ^ 0x7465646279746573ULL) {}

  // The split into pieces does not matter: "ab" then "c" hashes as "abc". Single bytes first
  // complete a word begun earlier, because the word loop may start only when tail_ is empty.
  void write(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && length_ % 8 != 0) push(bytes[at++]);
    // Whole words at once: hashed texts may be whole documents.
    for (; bytes.size() - at >= 8; at += 8) {
      compress(little_endian_word(bytes.data() + at));
      length_ += 8;
    }
    while (at < bytes.size()) push(bytes[at++]);
  }

  // The last word holds the 0 to 7 leftover bytes, with the low byte of the length on top. This
  // changes the state, so call it once.
  std::uint64_t finish() {
    compress(tail_ | (static_cast<std::uint64_t>(length_ & 0xFF) << 56));
    v2_ ^= 0xFF;
    round();
    round();
    round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  // The byte at offset n of a word lands in bits 8n and up, the same order as
  // little_endian_word().
  void push(char c) {
    tail_ |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * (length_ % 8));
    ++length_;
    if (length_ % 8 == 0) {
      compress(tail_);
      tail_ = 0;
    }
  }

  static std::uint64_t little_endian_word(const char* bytes) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, bytes, sizeof word);
    } else {
      for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return word;
  }

  void compress(std::uint64_t word) {
    v3_ ^= word;
    round();
    v0_ ^= word;
  }

  void round() {
    v0_ += v1_;
    v1_ = rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = rotl(v0_, 32);
    v2_ += v3_;
    v3_ = rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = rotl(v2_, 32);
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  std::uint64_t length_ = 0;
};

struct RandomKeys {
  bool drawn = false;
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// Trivially destructible, so a plain thread_local is safe at any point of thread exit.
thread_local RandomKeys t_random_keys;

void draw_keys(RandomKeys& keys) {
  unsigned char buffer[16];
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from what is filled.
  while (filled < sizeof buffer) {
    const ssize_t got = getrandom(buffer + filled, sizeof buffer - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      panic("random_u64: the system gave no random bytes: {}", std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  std::memcpy(&keys.k0, buffer, 8);
  std::memcpy(&keys.k1, buffer + 8, 8);
  keys.drawn = true;
}

}  // namespace

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) noexcept {
  SipHash13 hasher(k0, k1);
  hasher.write(bytes);
  return hasher.finish();
}

// The closing 0xFF byte occurs in no UTF-8 text, so it marks where the text ends.
std::uint64_t row_key(std::string_view text) noexcept {
  SipHash13 hasher(0, 0);
  hasher.write(text);
  hasher.write("\xFF");
  return hasher.finish();
}

// Shifts fix the byte order, so a number gives the same key on any machine: 1 is hashed as 01
// followed by seven zero bytes.
std::uint64_t row_key(std::uint64_t number) noexcept {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
  return siphash13(0, 0, std::string_view(bytes, sizeof bytes));
}

// The system is asked once per thread; afterwards each call moves k0 on by one and so hashes under
// a new key pair.
std::uint64_t random_u64() {
  RandomKeys& keys = t_random_keys;
  if (!keys.drawn) draw_keys(keys);
  const std::uint64_t value = siphash13(keys.k0, keys.k1, {});
  keys.k0 += 1;  // unsigned: wraps
  return value;
}

// The xor comes before the multiplication, which is what makes this FNV-1a; empty input returns
// the starting constant.
std::uint64_t fnv1a64(std::string_view bytes) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace qor
