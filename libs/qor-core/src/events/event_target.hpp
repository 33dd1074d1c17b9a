#pragma once
// The node a queued item is addressed to.

#include <cstdint>

#include "qor_core/tree_structure.hpp"

namespace qor_core {

// All ones: the window root (a tree without one panics); otherwise the key of the 64-bit form,
// its version made odd.
inline NodeId event_target(Tree& tree, std::uint64_t target) {
  if (target == kWindowRootBits) return TreeStructure(tree).root();
  return NodeId{static_cast<std::uint32_t>(target >> 32) | 1U, static_cast<std::uint32_t>(target)};
}

}  // namespace qor_core
