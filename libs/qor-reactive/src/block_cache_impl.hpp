#pragma once
// The per-thread cache behind node_blocks.hpp. Blocks are ordinary operator-new blocks (of the
// general allocator's alignment, which is all a cached record may ask for), so one freed when no
// cache is reachable (at thread teardown) simply goes back to the allocator.

#include <cstddef>
#include <new>

#include "qor/thread_slot.hpp"

namespace qor_reactive::detail {

class BlockCache {
 public:
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kClasses = 16;  // blocks up to 256 bytes
  static constexpr std::size_t kMaxPerClass = 4096;

  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    for (Free*& head : heads_) {
      while (head != nullptr) {
        Free* block = head;
        head = block->next;
        ::operator delete(block);
      }
    }
  }

  // Every block is allocated at its class's full size, so any block of a class fits any request
  // of that class.
  static std::size_t rounded(std::size_t size) noexcept {
    std::size_t c = class_of(size);
    return c < kClasses ? (c + 1) * kGranule : size;
  }

  static constexpr std::size_t class_of(std::size_t size) noexcept {
    return (size + kGranule - 1) / kGranule - 1;
  }

  void* take(std::size_t size) {
    std::size_t c = class_of(size);
    if (c < kClasses && heads_[c] != nullptr) {
      Free* block = heads_[c];
      heads_[c] = block->next;
      --counts_[c];
      return block;
    }
    return ::operator new(rounded(size));
  }

  void give(void* block, std::size_t size) noexcept {
    std::size_t c = class_of(size);
    if (c >= kClasses || counts_[c] >= kMaxPerClass) {
      ::operator delete(block);
      return;
    }
    heads_[c] = ::new (block) Free{heads_[c]};
    ++counts_[c];
  }

 private:
  struct Free {
    Free* next;
  };
  Free* heads_[kClasses] = {};
  std::size_t counts_[kClasses] = {};
};

inline thread_local constinit qor::ThreadSlot<BlockCache> block_cache_slot{"qor_reactive::blocks"};

}  // namespace qor_reactive::detail
