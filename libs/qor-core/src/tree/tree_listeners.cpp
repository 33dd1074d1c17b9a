// Who hears an event: wrapper ancestors, the nearest listener for a gesture (following the links
// of decorated pieces), and the focus flags of a node's chain.
#include <algorithm>
#include <vector>

#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_state.hpp"
#include "qor_core/tree_structure.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

constexpr std::size_t kMaxChain = 16;

// The parent of a live node, or none at the top or for a stale key.
std::optional<NodeId> parent_of(const TreeData& data, NodeId node) {
  const Node* n = data.node(node);
  if (n == nullptr || n->parent == kNoParent || n->parent == node) return std::nullopt;
  return n->parent;
}

bool listens(const TreeData& data, NodeId node, GestureKind kind) {
  auto found = data.listened_kinds.find(node);
  if (found == data.listened_kinds.end()) return false;
  const std::vector<GestureKind>& kinds = found->second;
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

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

}  // namespace

std::vector<NodeId> TreeStructure::ancestors(NodeId node) const {
  std::vector<NodeId> found;
  find_wrapper_ancestor(*data_, node, [&](NodeId ancestor) {
    found.push_back(ancestor);
    return false;
  });
  return found;
}

std::optional<NodeId> TreeHandlers::listener_for(NodeId node, GestureKind kind) const {
  const TreeData& data = *data_;
  auto listening = [&](NodeId candidate) { return listens(data, candidate, kind); };
  if (listening(node)) return node;
  NodeId from = node;
  for (auto link = data.links.find(from); link != data.links.end(); link = data.links.find(from)) {
    // Up through the parents until the link's target has been tested.
    NodeId target = link->second;
    NodeId at = from;
    bool reached = false;
    while (std::optional<NodeId> parent = parent_of(data, at)) {
      at = *parent;
      if (listening(at)) return at;
      if (at == target) {
        reached = true;
        break;
      }
    }
    if (!reached) return find_wrapper_ancestor(data, at, listening);
    from = target;
  }
  return find_wrapper_ancestor(data, from, listening);
}

void TreeAccessibility::set_focused(NodeId node, bool focused) {
  TreeData& data = *data_;
  if (Node* n = data.node(node)) n->focused = focused;
  find_wrapper_ancestor(data, node, [&](NodeId ancestor) {
    data.live(ancestor).focused = focused;
    return false;
  });
  // Down to the native view the node stands for.
  NodeId at = node;
  for (std::size_t step = 0; step < kMaxChain; ++step) {
    Node* current = data.node(at);
    if (current == nullptr) break;
    if (current->widget && at != node) {
      current->focused = focused;
      break;
    }
    if (current->children.size() != 1) break;
    NodeId child = current->children.front();
    Node* below = data.node(child);
    if (below == nullptr) break;
    below->focused = focused;
    at = child;
  }
  NodeId& focused_node = tree_state().focused_node;
  if (focused) {
    focused_node = node;
  } else if (focused_node == node) {
    focused_node = NodeId{};
  }
}

}  // namespace qor_core
