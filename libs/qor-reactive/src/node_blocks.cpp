// Fresh node blocks, at their size class's full size.

#include "qor_reactive/node_blocks.hpp"

namespace qor_reactive::detail {

void* allocate_fresh_block(std::size_t size) {
  std::size_t c = BlockLists::class_of(size);
  if (c >= BlockLists::kClasses) return ::operator new(size);
  void* block = ::operator new((c + 1) * BlockLists::kGranule);
  block_lists.held[c] += 1;  // after the allocation, which may throw
  return block;
}

void return_block(void* block, std::size_t c) noexcept {
  block_lists.held[c] -= 1;
  ::operator delete(block);
}

}  // namespace qor_reactive::detail
