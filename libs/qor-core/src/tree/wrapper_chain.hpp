#pragma once
// Chains of wrapper nodes: widgetless nodes with one child each, standing for the native view at
// the bottom of the chain. Walked up by the structure's ancestors, the listener search and focus.

#include <cstddef>
#include <optional>

#include "qor_core/node_id.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {

// The longest chain of wrappers followed.
inline constexpr std::size_t kMaxChain = 16;

// Calls `visit` with each wrapper ancestor of `node`, nearest first, until it answers true.
template <class F>
std::optional<NodeId> find_wrapper_ancestor(const TreeData& data, NodeId node, F&& visit) {
  NodeId at = node;
  for (std::size_t taken = 0; taken < kMaxChain; ++taken) {
    const Node* current = data.node(at);
    if (current == nullptr || current->parent == kNoParent) return std::nullopt;
    NodeId parent_id = current->parent;
    const Node* parent = data.node(parent_id);
    if (parent == nullptr || parent_id == node || parent->widget || parent->children.size() != 1) {
      return std::nullopt;
    }
    if (visit(parent_id)) return parent_id;
    at = parent_id;
  }
  return std::nullopt;
}

}  // namespace qor_core
