/*
 * Keys and stores measured sizes per node, so repeated questions in a pass need no new layout.
 */
#include <cmath>

#include "qor/num.hpp"
#include "qor_core/layout.hpp"

namespace qor_core {

std::uint64_t layout_cache_key(std::optional<double> value) noexcept {
  if (!value) return kAbsentCacheKey;
  // Keys count tenths, so 100.01 and 100.04 share key 1000 and one answer.
  return qor::sat_cast<std::uint64_t>(std::round(*value * 10.0));
}

const Size* MeasureCache::find(std::uint64_t width_key, std::uint64_t height_key) const noexcept {
  for (std::size_t i = 0; i < count_; ++i) {
    const auto& e = entries_[i];
    if (e.width_key == width_key && e.height_key == height_key) return &e.size;
  }
  return nullptr;
}

void MeasureCache::insert(std::uint64_t width_key, std::uint64_t height_key, Size size) noexcept {
  // A full cache forgets all its entries at once, since `find` looks only below `count_`.
  if (count_ == kCapacity) count_ = 0;
  entries_[count_++] = {width_key, height_key, size};
}

}  // namespace qor_core
