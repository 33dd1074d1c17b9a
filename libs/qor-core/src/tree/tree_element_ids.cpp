// Element ids on nodes: storing them, the tree's set of ids, a node's id, and finding the node
// that carries one, preferring the window in front.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

// Cells are keyed by their native item widget; any record with a `cell` node matches.
template <class Cells>
bool holds_cell(const Cells& cells, NodeId cell) {
  return std::any_of(cells.begin(), cells.end(),
                     [&](const auto& entry) { return entry.second.cell == cell; });
}

// The list or tree-view node whose realised rows include `cell`.
std::optional<NodeId> row_owner(const TreeData& data, NodeId cell) {
  for (const auto& [list, state] : data.list_nodes) {
    if (holds_cell(state.cells, cell)) return list;
  }
  for (const auto& [view, state] : data.tree_view_nodes) {
    if (holds_cell(state.cells, cell)) return view;
  }
  return std::nullopt;
}

bool is_window_root(const TreeData& data, NodeId node) {
  return std::any_of(data.windows.begin(), data.windows.end(),
                     [&](const WindowRoot& window) { return window.root == node; });
}

// The window root above `node`, following row cells to their list; none when the walk ends
// without reaching a window.
std::optional<NodeId> window_of(const TreeData& data, NodeId node) {
  NodeId at = node;
  while (const Node* n = data.node(at)) {
    if (is_window_root(data, at)) return at;
    if (n->parent == kNoParent || n->parent == at) {
      if (n->native != NativeKind::ListCell) return std::nullopt;
      std::optional<NodeId> owner = row_owner(data, at);
      if (!owner) return std::nullopt;
      at = *owner;
      continue;
    }
    at = n->parent;
  }
  return std::nullopt;
}

}  // namespace

void TreeElementIds::set_element_id(NodeId node, std::string text) {
  Node* n = data_->node(node);
  if (n == nullptr) return;
  const std::size_t bare = std::min(text.find_first_not_of(':'), text.size());
  data_->element_ids.emplace(text.substr(bare));
  AccessibilityInfo patch;
  patch.identifier = text;
  // Under a layout node kept hidden the id waits, parked, until it is shown again.
  (data_->under_hidden_layout(node) ? n->parked_element_id : n->element_id) =
      std::move(text);
  merge_accessibility(n->accessibility, patch);
  data_->apply_accessibility(node);
}

std::vector<std::string> TreeElementIds::element_ids() const {
  return {data_->element_ids.begin(), data_->element_ids.end()};
}

std::optional<std::string> TreeElementIds::element_id(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr) return std::nullopt;
  return n->element_id;
}

std::optional<NodeId> TreeElementIds::find_by_element_id(std::string_view id) const {
  const TreeData& data = *data_;
  // Without any window there is no target; a match can still be the fallback.
  std::optional<NodeId> target = front_window_id();
  if (!target && !data.windows.empty()) target = data.windows.front().root;
  std::optional<NodeId> found;
  std::optional<NodeId> fallback;
  data.nodes.for_each([&](NodeId key, const Node& n) {
    if (found || !n.element_id || *n.element_id != id) return;
    if (target && window_of(data, key) == target) {
      found = key;
    } else if (!fallback) {
      fallback = key;
    }
  });
  return found ? found : fallback;
}

}  // namespace qor_core
