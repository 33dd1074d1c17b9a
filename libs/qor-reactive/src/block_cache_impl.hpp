#pragma once
// The owner of the thread's block lists (node_blocks.hpp): opens them while the runtime lives and
// returns every kept block to the allocator when the thread's state is torn down.

#include "qor/thread_slot.hpp"
#include "qor_reactive/node_blocks.hpp"

namespace qor_reactive::detail {

class BlockCache {
 public:
  BlockCache() noexcept { block_lists.open(); }
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    for (FreeBlock*& head : block_lists.heads) {
      while (head != nullptr) {
        FreeBlock* block = head;
        head = block->next;
        ::operator delete(block);
      }
    }
    block_lists = BlockLists{};  // closed
  }
};

inline thread_local constinit qor::ThreadSlot<BlockCache> block_cache_slot{"qor_reactive::blocks"};

}  // namespace qor_reactive::detail
