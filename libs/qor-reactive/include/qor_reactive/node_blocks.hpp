#pragma once
// Allocation of the runtime's per-node records (value cells, effect bodies). Freed blocks are
// kept per thread for the next record of the same size class, so that scopes created and disposed
// in a loop reach the system allocator only when they grow. A type aligned beyond what the
// general allocator guarantees bypasses the lists and gets a block of its own alignment.
//
// The lists are plain per-thread data, so that taking and giving a block is inlined; the
// runtime's block cache (created with the runtime, torn down after it) opens them and returns
// their blocks to the allocator at thread teardown. A block freed while they are closed goes
// straight back to the allocator.
//
// A class keeps at most kMaxPerClass blocks. The lists count the blocks of a class they hold
// outside the allocator (in use or kept), not their lengths: a block goes back to the allocator
// when the class holds more than the cap, so no list grows past it, and taking a kept block or
// giving one back counts nothing.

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
  // The count of closed lists: above the cap whatever they are given, so every block goes back.
  static constexpr std::uint32_t kClosed = 0x8000'0000u;

  static constexpr std::size_t class_of(std::size_t size) noexcept {
    return (size + kGranule - 1) / kGranule - 1;
  }

  // Closed (no blocks, every class over the cap) until the block cache opens them.
  FreeBlock* heads[kClasses] = {};
  // Blocks of each class taken from the allocator and not given back to it.
  std::uint32_t held[kClasses] = {kClosed, kClosed, kClosed, kClosed, kClosed, kClosed,
                                  kClosed, kClosed, kClosed, kClosed, kClosed, kClosed,
                                  kClosed, kClosed, kClosed, kClosed};
  static_assert(kClasses == 16);

  void open() noexcept {
    for (std::uint32_t& count : held) count = 0;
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

// Out of line: only a class over its cap (or closed lists) reaches it.
void return_block(void* block, std::size_t c) noexcept;

// Gives back a block of a known class (below kNoBlockClass).
inline void free_block_of_class(void* block, std::size_t c) noexcept {
  BlockLists& lists = block_lists;
  if (lists.held[c] <= BlockLists::kMaxPerClass) [[likely]] {
    lists.heads[c] = ::new (block) FreeBlock{lists.heads[c]};
    return;
  }
  return_block(block, c);
}

inline void free_block(void* block, std::size_t size) noexcept {
  std::size_t c = BlockLists::class_of(size);
  if (c < BlockLists::kClasses) [[likely]] {
    free_block_of_class(block, c);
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
