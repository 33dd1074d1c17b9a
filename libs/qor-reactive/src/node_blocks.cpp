// Fresh node blocks, at their size class's full size.

#include "qor_reactive/node_blocks.hpp"

namespace qor_reactive::detail {

void* allocate_fresh_block(std::size_t size) {
  std::size_t c = BlockLists::class_of(size);
  return ::operator new(c < BlockLists::kClasses ? (c + 1) * BlockLists::kGranule : size);
}

}  // namespace qor_reactive::detail
