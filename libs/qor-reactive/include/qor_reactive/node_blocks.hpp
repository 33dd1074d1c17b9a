#pragma once
// Allocation of the runtime's per-node records (value cells, effect bodies). Freed blocks are
// kept per thread for the next record of the same size class, so that scopes created and disposed
// in a loop reach the system allocator only when they grow. A type aligned beyond what the
// general allocator guarantees bypasses the lists and gets a block of its own alignment.
//
// The lists are plain per-thread data, so that taking and giving a block is inlined; the
// runtime's block cache (created with the runtime, torn down after it) opens them and returns
// their blocks to the allocator at thread teardown. A block freed while they are closed goes
// straight back to the allocator: closed lists count as full, so that giving a block back makes
// one test.

#include <cstddef>
#include <cstdint>
#include <new>

namespace qor_reactive::detail {

struct FreeBlock {
  FreeBlock* next;
};

struct BlockLists {
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kClasses = 16;  // blocks up to 256 bytes
  static constexpr std::uint32_t kMaxPerClass = 4096;

  static constexpr std::size_t class_of(std::size_t size) noexcept {
    return (size + kGranule - 1) / kGranule - 1;
  }

  // Closed (every class full, no blocks) until the block cache opens them.
  FreeBlock* heads[kClasses] = {};
  std::uint32_t counts[kClasses] = {kMaxPerClass, kMaxPerClass, kMaxPerClass, kMaxPerClass,
                                    kMaxPerClass, kMaxPerClass, kMaxPerClass, kMaxPerClass,
                                    kMaxPerClass, kMaxPerClass, kMaxPerClass, kMaxPerClass,
                                    kMaxPerClass, kMaxPerClass, kMaxPerClass, kMaxPerClass};
  static_assert(kClasses == 16);

  void open() noexcept {
    for (std::uint32_t& count : counts) count = 0;
  }
};

inline thread_local constinit BlockLists block_lists{};

// Every block is allocated at its class's full size, so any block of a class fits any request of
// that class.
void* allocate_fresh_block(std::size_t size);

inline void* allocate_block(std::size_t size) {
  std::size_t c = BlockLists::class_of(size);
  BlockLists& lists = block_lists;
  if (c < BlockLists::kClasses && lists.heads[c] != nullptr) [[likely]] {
    FreeBlock* block = lists.heads[c];
    lists.heads[c] = block->next;
    --lists.counts[c];
    return block;
  }
  return allocate_fresh_block(size);
}

// The class a record of type R is given back to without its size (see free_block_of_class), or
// kNoBlockClass when it bypasses the lists: over-aligned, or too big for them.
inline constexpr std::uint8_t kNoBlockClass = 0xFF;
template <class R>
constexpr std::uint8_t block_class_of() noexcept {
  if (alignof(R) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) return kNoBlockClass;
  std::size_t c = BlockLists::class_of(sizeof(R));
  return c < BlockLists::kClasses ? static_cast<std::uint8_t>(c) : kNoBlockClass;
}

// Gives back a block of a known class (below kNoBlockClass).
inline void free_block_of_class(void* block, std::size_t c) noexcept {
  BlockLists& lists = block_lists;
  if (lists.counts[c] < BlockLists::kMaxPerClass) [[likely]] {
    lists.heads[c] = ::new (block) FreeBlock{lists.heads[c]};
    ++lists.counts[c];
    return;
  }
  ::operator delete(block);
}

inline void free_block(void* block, std::size_t size) noexcept {
  std::size_t c = BlockLists::class_of(size);
  BlockLists& lists = block_lists;
  if (c < BlockLists::kClasses && lists.counts[c] < BlockLists::kMaxPerClass) [[likely]] {
    lists.heads[c] = ::new (block) FreeBlock{lists.heads[c]};
    ++lists.counts[c];
    return;
  }
  ::operator delete(block);
}

class NodeBlocks {
 public:
  static void* operator new(std::size_t size) { return allocate_block(size); }
  static void* operator new(std::size_t size, std::align_val_t align) {
    return ::operator new(size, align);
  }
  static void operator delete(void* block, std::size_t size) noexcept { free_block(block, size); }
  static void operator delete(void* block, std::size_t size, std::align_val_t align) noexcept {
    ::operator delete(block, align);
  }
};

}  // namespace qor_reactive::detail
