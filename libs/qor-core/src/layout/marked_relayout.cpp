// The relayout after marks. A mark clears measure caches up to its relayout boundary. When that
// boundary still answers its parent's questions as before, the parent would place every child
// where it is, so the pass lays out the boundary's subtree alone and the siblings are never
// visited. When its answers changed, the caches above it are stale too: they are cleared up to
// the next boundary, which is asked again in turn, so the pass starts from the nearest boundary
// whose answers hold, or from the window roots. Any doubt sends the pass back to the roots.
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "layout/layout_pass.hpp"
#include "qor_core/lists.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

bool has_parent(const Node& n, NodeId at) { return n.parent != kNoParent && n.parent != at; }

bool is_root_of_window(const TreeData& data, NodeId node) {
  return std::any_of(data.windows.begin(), data.windows.end(),
                     [&](const WindowRoot& w) { return w.root == node; });
}

// Clears the measure caches from the boundary's parent up to the next boundary above and
// answers that one; none when the chain ends without one.
std::optional<NodeId> clear_up_to_next_boundary(TreeData& data, NodeId boundary) {
  const Node* b = data.node(boundary);
  if (b == nullptr || !has_parent(*b, boundary)) return std::nullopt;
  NodeId at = b->parent;
  while (Node* n = data.node(at)) {
    n->needs_measure = true;
    n->needs_place = true;
    n->measure_cache.clear();
    if (n->relayout_boundary) return at;
    if (!has_parent(*n, at)) return std::nullopt;
    at = n->parent;
  }
  return std::nullopt;
}

// Whether the boundary can be laid out alone: placed before, and every node above it still
// measured, up to a window root.
bool placeable_alone(const TreeData& data, NodeId boundary) {
  const Node* n = data.node(boundary);
  if (n == nullptr || !n->frame || n->layout_hints.transparent || !has_parent(*n, boundary)) {
    return false;
  }
  for (NodeId up = n->parent;;) {
    const Node* u = data.node(up);
    if (u == nullptr || u->needs_measure) return false;
    if (!has_parent(*u, up)) return is_root_of_window(data, up);
    up = u->parent;
  }
}

void clear_place_marks_above(TreeData& data, NodeId node) {
  for (NodeId at = node;;) {
    Node* n = data.node(at);
    if (n == nullptr) return;
    n->needs_place = false;
    if (!has_parent(*n, at)) return;
    at = n->parent;
  }
}

}  // namespace

bool LayoutPass::answers_hold(NodeId boundary) {
  const Node* n = data_.node(boundary);
  if (n == nullptr || !has_parent(*n, boundary)) return false;
  const Node* parent = data_.node(n->parent);
  const PlacementRecord record = n->placement;
  if (parent == nullptr || record.placer != n->parent || record.serial != parent->place_serial ||
      !record.placed || !record.complete) {
    return false;
  }
  // Asked again exactly what the parent asked last time; one changed answer means the parent
  // may place its children differently.
  for (std::uint8_t i = 0; i < record.count; ++i) {
    const PlacementRecord::Query& q = record.queries[i];
    if (measure_node(boundary, q.proposal) != q.answer) return false;
  }
  return true;
}

LayoutPass::Settled LayoutPass::settle_boundaries(std::vector<NodeId> boundaries) {
  Settled settled;
  std::vector<NodeId> climbed;
  for (std::size_t i = 0; i < boundaries.size(); ++i) {
    const NodeId boundary = boundaries[i];
    std::erase(settled.holding, boundary);
    const Node* n = data_.node(boundary);
    if (n == nullptr) continue;
    if (!has_parent(*n, boundary)) {
      // The cell of a row is laid out with its row; a window root by the pass from the roots.
      if (n->kind == kListCellKind) {
        if (std::find(settled.cells.begin(), settled.cells.end(), boundary) ==
            settled.cells.end()) {
          settled.cells.push_back(boundary);
        }
      } else {
        settled.from_roots = true;
      }
      continue;
    }
    if (answers_hold(boundary)) {
      settled.holding.push_back(boundary);
      continue;
    }
    if (std::find(climbed.begin(), climbed.end(), boundary) != climbed.end()) continue;
    climbed.push_back(boundary);
    // Its ancestors measured it otherwise: asked again from the next boundary up, even one
    // already judged, since its cached answers came from the stale caches now cleared.
    if (const std::optional<NodeId> next = clear_up_to_next_boundary(data_, boundary)) {
      boundaries.push_back(*next);
    } else {
      settled.from_roots = true;
    }
  }
  return settled;
}

bool LayoutPass::relayout_settled(const Settled& settled) {
  if (settled.from_roots || settled.holding.empty()) return false;
  for (NodeId boundary : settled.holding) {
    if (!placeable_alone(data_, boundary)) return false;
  }
  for (NodeId boundary : settled.holding) {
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
