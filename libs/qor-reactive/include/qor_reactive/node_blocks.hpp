#pragma once
// Allocation of the runtime's per-node records (value cells, effect bodies). Freed blocks are
// kept per thread for the next record of the same size, so that scopes created and disposed in a
// loop reach the system allocator only when they grow. A type aligned beyond what the general
// allocator guarantees bypasses the cache and gets a block of its own alignment.

#include <cstddef>
#include <new>

namespace qor_reactive::detail {

void* allocate_block(std::size_t size);
void free_block(void* block, std::size_t size) noexcept;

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
