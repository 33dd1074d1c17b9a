#include "qor/hash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>

namespace hash_test {
namespace {

TEST(HashSip, ReferenceValues) {
  EXPECT_EQ(qor::siphash13(0, 0, ""), 15130871412783076140ULL);
  EXPECT_EQ(qor::siphash13(0, 0, ""), 0xd1fba762150c532cULL);
  EXPECT_EQ(qor::row_key(""), 3476900567878811119ULL);
  EXPECT_EQ(qor::row_key("items"), 9772543876517648073ULL);
  EXPECT_EQ(qor::row_key(std::uint64_t{7}), 7364705619221056123ULL);
  // A row key is the plain hash of the bytes with 0xFF appended.
  EXPECT_EQ(qor::row_key("items"), qor::siphash13(0, 0, "items\xFF"));
  EXPECT_EQ(qor::row_key(std::uint64_t{7}),
            qor::siphash13(0, 0, std::string("\x07\0\0\0\0\0\0\0", 8)));
}

TEST(HashSip, TextsOfManyWordsMatchTheReference) {
  // Hashed a word at a time: the values must be those of the byte-wise algorithm, whatever the
  // tail, and a row key's second piece must continue the first one's last word.
  std::string counting(64, '\0');
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<char>(i);
  std::string digits;
  for (int i = 0; i < 10; ++i) digits += "0123456789";
  struct Case {
    std::uint64_t k0, k1;
    std::string text;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, counting, 17400105676453863525ULL},
      {0x716f722d6c697374ULL, 0x2d64696765737431ULL, digits, 6054207426262240965ULL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor::siphash13(c.k0, c.k1, c.text), c.expected) << c.text.size() << " bytes";
  }
  EXPECT_EQ(qor::row_key("a list of records, 29 bytes.."), 5573300443480525749ULL);
}

TEST(HashSip, EveryTailLengthAndKeyMatters) {
  // Lengths 0..17 cover empty, partial and whole words; each must give its own value.
  const std::string bytes = "abcdefghijklmnopq";
  std::set<std::uint64_t> seen;
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    seen.insert(qor::siphash13(0, 0, std::string_view(bytes).substr(0, n)));
  }
  EXPECT_EQ(seen.size(), bytes.size() + 1);
  EXPECT_NE(qor::siphash13(1, 0, "x"), qor::siphash13(0, 0, "x"));
  EXPECT_NE(qor::siphash13(0, 1, "x"), qor::siphash13(0, 0, "x"));
  EXPECT_NE(qor::siphash13(0, 0, std::string("a\0", 2)), qor::siphash13(0, 0, "a"));
}

TEST(HashFnv, StandardValues) {
  EXPECT_EQ(qor::fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(qor::fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(qor::fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

TEST(HashRandom, DrawsDifferPerCallAndPerThread) {
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 64; ++i) seen.insert(qor::random_u64());
  EXPECT_EQ(seen.size(), 64u);
  std::uint64_t other = 0;
  std::thread([&] { other = qor::random_u64(); }).join();
  EXPECT_EQ(seen.count(other), 0u);
}

}  // namespace
}  // namespace hash_test
