// The relayout after a few marks: each mark reaches up to its relayout boundary; when that
// boundary still answers its parent's questions as before, the parent would place every child
// where it is, so the pass lays out the boundary's subtree alone and the siblings are never
// visited. Any doubt sends the pass back to the window roots.
#include <algorithm>
#include <vector>

#include "layout/layout_pass.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

bool is_window_root(const TreeData& data, NodeId node) {
  return std::any_of(data.windows.begin(), data.windows.end(),
                     [&](const WindowRoot& w) { return w.root == node; });
}

// The boundary a mark from `from` stopped at, when it can be laid out alone: placed by its
// parent's latest place with a complete record, and every node above it still measured, up
// to a window root.
const Node* lone_boundary(const TreeData& data, NodeId from, NodeId& boundary) {
  NodeId at = from;
  const Node* n = data.node(at);
  while (n != nullptr && !n->relayout_boundary) {
    if (n->parent == kNoParent || n->parent == at) return nullptr;
    at = n->parent;
    n = data.node(at);
  }
  if (n == nullptr || !n->needs_measure || !n->frame || n->layout_hints.transparent) return nullptr;
  const PlacementRecord& record = n->placement;
  const Node* parent = data.node(n->parent);
  if (parent == nullptr || n->parent == at || record.placer != n->parent ||
      record.serial != parent->place_serial || !record.placed || !record.complete) {
    return nullptr;
  }
  for (NodeId up = n->parent;;) {
    const Node* u = data.node(up);
    if (u == nullptr || u->needs_measure) return nullptr;
    if (u->parent == kNoParent || u->parent == up) {
      if (!is_window_root(data, up)) return nullptr;
      break;
    }
    up = u->parent;
  }
  boundary = at;
  return n;
}

void clear_place_marks_above(TreeData& data, NodeId node) {
  for (NodeId at = node;;) {
    Node* n = data.node(at);
    if (n == nullptr) return;
    n->needs_place = false;
    if (n->parent == kNoParent || n->parent == at) return;
    at = n->parent;
  }
}

}  // namespace

bool LayoutPass::relayout_marked(std::span<const NodeId> marks) {
  if (marks.empty()) return false;
  std::vector<NodeId> boundaries;
  for (NodeId from : marks) {
    NodeId boundary;
    if (lone_boundary(data_, from, boundary) == nullptr) return false;
    if (std::find(boundaries.begin(), boundaries.end(), boundary) == boundaries.end()) {
      boundaries.push_back(boundary);
    }
  }
  // Asked again exactly what the parent asked last time; one changed answer means the parent
  // may place its children differently.
  for (NodeId boundary : boundaries) {
    const PlacementRecord record = data_.live(boundary).placement;
    for (std::uint8_t i = 0; i < record.count; ++i) {
      const PlacementRecord::Query& q = record.queries[i];
      if (measure_node(boundary, q.proposal) != q.answer) return false;
    }
  }
  for (NodeId boundary : boundaries) {
    const Node* n = data_.node(boundary);
    if (n == nullptr || !n->frame) return false;
    const Rect frame = *n->frame;
    const NodeId parent = n->parent;
    place_node(boundary, {0.0, 0.0, frame.width, frame.height}, false, frame.x, frame.y);
    clear_place_marks_above(data_, parent);
  }
  return true;
}

}  // namespace qor_core
