// Node blocks through the thread's cache.

#include "qor_reactive/node_blocks.hpp"

#include "block_cache_impl.hpp"

namespace qor_reactive::detail {

void* allocate_block(std::size_t size) {
  if (BlockCache* cache = block_cache_slot.peek()) return cache->take(size);
  return ::operator new(BlockCache::rounded(size));
}

void free_block(void* block, std::size_t size) noexcept {
  if (BlockCache* cache = block_cache_slot.peek()) {
    cache->give(block, size);
  } else {
    ::operator delete(block);
  }
}

}  // namespace qor_reactive::detail
