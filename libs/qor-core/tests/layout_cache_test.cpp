/*
 * Checks the keys under which measured sizes are cached, and the small cache that holds them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "qor_core/layout.hpp"

namespace qor_core::layout_cache_test {
namespace {

// Keys count tenths, halves rounding up: 100.04 gives 1000.4 and so 1000, 100.05 gives 1001. NaN
// and negatives become 0; huge, infinite and absent values share the largest key.
TEST(LayoutCacheKey, TenthsRoundedAndSaturated) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::optional<double> value;
    std::uint64_t key;
  } cases[] = {
      {100.04, 1000}, {100.0, 1000}, {100.05, 1001}, {0.0, 0},
      {0.04, 0},      {0.05, 1},     {kNan, 0},      {-5.0, 0},
      {-kInf, 0},     {1e30, kMax},  {kInf, kMax},   {std::nullopt, kMax},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout_cache_key(c.value), c.key) << (c.value ? *c.value : -1.0);
  }
}

TEST(MeasureCache, FourEntriesThenRestarts) {
  MeasureCache cache;
  for (std::uint64_t k = 1; k <= 4; ++k) cache.insert(k, kAbsentCacheKey, {double(k), 1.0});
  EXPECT_EQ(cache.size(), 4u);
  ASSERT_NE(cache.find(3, kAbsentCacheKey), nullptr);
  EXPECT_EQ(cache.find(3, kAbsentCacheKey)->width, 3.0);
  EXPECT_EQ(cache.find(3, 3), nullptr);

  // The cache is full at four entries, so a fifth key drops them all and is stored alone. Both
  // keys must match for a hit.
  cache.insert(5, kAbsentCacheKey, {5.0, 1.0});
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find(1, kAbsentCacheKey), nullptr);
  ASSERT_NE(cache.find(5, kAbsentCacheKey), nullptr);
}

}  // namespace
}  // namespace qor_core::layout_cache_test
