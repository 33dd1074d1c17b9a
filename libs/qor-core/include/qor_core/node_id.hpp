#pragma once
// The key of an element-tree node, shared by the tree, its layouts and the backend seam.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "qor/arena.hpp"

namespace qor_core {

using NodeId = qor::GenKey<struct NodeIdTag>;

// "No parent" inside a node.
inline constexpr NodeId kNoParent{1, 0xFFFF'FFFF};
// The window root as the target of queued work.
inline constexpr std::uint64_t kWindowRootBits = ~std::uint64_t{0};

struct NodeIdHash {
  std::size_t operator()(NodeId id) const noexcept { return std::hash<std::uint64_t>{}(id.bits()); }
};

}  // namespace qor_core
