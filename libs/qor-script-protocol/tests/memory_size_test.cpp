/*
 * Checks parse_memory_size with one table of texts and their exact byte counts and one list of
 * texts that must give no value, with entries on both sides of its limits.
 */
#include "qor_script_protocol/memory_size.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace memory_size_test {
namespace {

using qor_script_protocol::parse_memory_size;

TEST(MemorySize, ValidTexts) {
  // Unicode blanks around the number are trimmed as well. The last entry has 38 fraction digits,
  // the most for which the power of ten still fits in 128 bits.
  const std::vector<std::pair<std::string_view, std::uint64_t>> cases = {
      {"500MB", 500000000},
      {"1G", 1000000000},
      {"512MiB", 536870912},
      {"1.5KiB", 1536},
      {"2.5k", 2500},
      {" 2 gb ", 2000000000},
      {"1.000b", 1},
      {"0.0k", 0},
      {"1024", 1024},
      {"1TiB", 1099511627776},
      {"3 Kb", 3000},
      {"\u00a07\u3000", 7},
      {"18446744073709551615", 18446744073709551615u},
      {"0.00000000000000000000000000000000000000k", 0},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(parse_memory_size(text), bytes) << text;
}

TEST(MemorySize, InvalidTexts) {
  // "16777216TiB" is 2^24 * 2^40 = 2^64, one more than the largest result. The last entry has one
  // fraction digit too many, although its value is zero.
  for (std::string_view text :
       {"1.5b", "0.5", ".5", "5.", "1.2.3", "+5", "-1", "1e3", "16EiB", "5 k b", "", "  ",
        "18446744073709551616", "16777216TiB", "k", "1 kibibyte",
        "1000000000000000000000000000000000000000", "1.0000000000000000000000000000000000000001",
        "0.000000000000000000000000000000000000000k"}) {
    EXPECT_EQ(parse_memory_size(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace memory_size_test
