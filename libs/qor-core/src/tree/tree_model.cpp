// The tree and its records: construction, the native ancestor and native views, the search for
// the native view a chain of wrappers stands for, the layout marks, the transition that applies,
// a node's accessible record to its widget, and dropping a row cell.
#include <utility>

#include "layout/ambient_state.hpp"
#include "qor/panic.hpp"
#include "qor_core/layout_settings.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/owner.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {

[[noreturn]] void panic_invalid_node_key(NodeId id) {
  qor::panic("invalid NodeId {}v{}", id.index, id.version);
}

Node& TreeData::live(NodeId id) {
  Node* found = nodes.get(id);
  if (found == nullptr) panic_invalid_node_key(id);
  return *found;
}

TreeData::~TreeData() {
  element_ids.clear();
  backend.reset();
  nodes = NodeArena();
  windows.clear();
  handlers.clear();
  listened_kinds.clear();
  links.clear();
  pending_unmounts.clear();
  list_nodes.clear();
  tree_view_nodes.clear();
  context_menus.clear();
}

NodeId TreeData::native_ancestor(NodeId from) const {
  NodeId at = from;
  while (const Node* n = node(at)) {
    if (n->widget) return at;
    if (n->parent == kNoParent) break;
    at = n->parent;
  }
  if (windows.empty()) qor::panic("index out of bounds: the len is 0 but the index is 0");
  return windows.front().root;
}

namespace {

// Depth first in children order, without recursion: a widget-bearing child is visited and not
// entered, a widgetless one is searched in turn. The walk ends early, answering true, when it
// meets `stop_at` (NodeId{} never names a child).
template <class Visit>
bool walk_native_views(const TreeData& data, NodeId parent, NodeId stop_at, Visit&& visit) {
  struct Frame {
    const Node* node;
    std::size_t next;
  };
  const Node* start = data.node(parent);
  if (start == nullptr) return false;
  std::vector<Frame> stack{{start, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.node->children.size()) {
      stack.pop_back();
      continue;
    }
    const NodeId child_id = top.node->children[top.next++];
    if (child_id == stop_at) return true;
    const Node* child = data.node(child_id);
    if (child == nullptr) continue;
    if (child->widget) {
      visit(child_id);
    } else {
      stack.push_back({child, 0});
    }
  }
  return false;
}

}  // namespace

void TreeData::collect_native_views(NodeId parent, std::vector<NodeId>& into) const {
  walk_native_views(*this, parent, NodeId{}, [&](NodeId view) { into.push_back(view); });
}

std::vector<NodeId> TreeData::native_views(NodeId id) const {
  const Node* n = node(id);
  if (n != nullptr && n->widget) return {id};
  std::vector<NodeId> views;
  collect_native_views(id, views);
  return views;
}

NativeSearch TreeData::search_native_view(NodeId from) const {
  constexpr int kMaxTested = 16;
  NodeId at = from;
  for (int tested = 0; tested < kMaxTested; ++tested) {
    const Node* n = node(at);
    if (n == nullptr) return {NativeSearch::Stale, {}};
    if (n->widget) return {NativeSearch::Found, at};
    if (n->children.size() != 1) return {NativeSearch::Missing, {}};
    at = n->children.front();
  }
  return {NativeSearch::Missing, {}};
}

namespace {

// The native views of `parent`'s children before `child`: summed from both ends at once, so the
// cost is the shorter side, and a side summed from the back is taken off the parent's count.
std::uint32_t native_before(const TreeData& data, const Node& parent, NodeId child) {
  auto weight = [&](NodeId id) {
    const Node* n = data.node(id);
    return n != nullptr ? TreeData::native_weight(*n) : 0;
  };
  const std::vector<NodeId>& children = parent.children;
  std::uint32_t front = 0;
  std::uint32_t back = 0;
  std::size_t i = 0;
  std::size_t j = children.size();
  while (i < j) {
    if (children[i] == child) return front;
    front += weight(children[i++]);
    if (i == j) break;
    if (children[--j] == child) return parent.native_below - back - weight(child);
    back += weight(children[j]);
  }
  return front;
}

}  // namespace

std::uint32_t TreeData::native_position(NodeId ancestor, NodeId view) const {
  std::uint32_t position = 0;
  for (NodeId at = view; at != ancestor;) {
    const Node* n = node(at);
    if (n == nullptr || n->parent == kNoParent || n->parent == at) break;
    const Node* parent = node(n->parent);
    if (parent == nullptr) break;
    position += native_before(*this, *parent, at);
    at = n->parent;
  }
  return position;
}

void TreeData::shift_native_counts(NodeId parent, std::int64_t delta) {
  if (delta == 0) return;
  for (NodeId at = parent;;) {
    Node* n = node(at);
    if (n == nullptr) return;
    n->native_below =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(n->native_below) + delta);
    if (n->widget || n->parent == kNoParent || n->parent == at) return;
    at = n->parent;
  }
}

void TreeData::mark_chain_walk(NodeId from) {
  // A handful of boundaries is the common turn; past that a pass from the roots is as cheap.
  constexpr std::size_t kMaxMarkedBoundaries = 64;
  needs_layout = true;
  const bool may_stop = passes_running == 0;
  const std::uint64_t placed = mark_round * 2;
  const std::uint64_t measured = placed + 1;
  bool measuring = true;
  NodeId at = from;
  while (Node* n = node(at)) {
    if (measuring) {
      // Measured from here up in this round: the rest of the chain is marked already.
      if (may_stop && n->chain_mark == measured && n->needs_measure && n->needs_place) return;
      n->chain_mark = measured;
      n->needs_measure = true;
      n->measure_cache.clear();
      if (n->relayout_boundary) {
        measuring = false;
        if (!std::exchange(n->listed_as_marked, true)) marked_boundaries.push_back(at);
        if (marked_boundaries.size() > kMaxMarkedBoundaries) marks_complete = false;
      }
    } else {
      if (may_stop && n->chain_mark >= placed && n->needs_place) return;
      n->chain_mark = placed;
    }
    n->needs_place = true;
    if (n->parent == kNoParent || n->parent == at) break;
    at = n->parent;
  }
  // A stale node, or a chain without a boundary: nothing tells where the change stops.
  if (measuring) marks_complete = false;
}

std::optional<Transition> TreeData::transition_found(NodeId from) const {
  if (reduce_motion()) return std::nullopt;
  if (auto current = ambient_state().borrow()->current_transition) return current;
  if (transition_count == 0) return std::nullopt;
  for (NodeId at = from;;) {
    const Node* n = node(at);
    if (n == nullptr) return std::nullopt;
    if (n->transition) return n->transition;
    if (n->parent == kNoParent || n->parent == at) return std::nullopt;
    at = n->parent;
  }
}

void TreeData::apply_accessibility(NodeId id) {
  const Node* n = node(id);
  if (n == nullptr || !n->widget) return;
  const GRef<GObject> widget = n->widget;
  const AccessibilityInfo info = n->accessibility;
  backend->apply_accessibility(widget.get(), info);
}

void TreeData::drop_cell(NodeId cell, std::optional<qor_reactive::OwnerKey> owner) {
  if (owner) qor_reactive::dispose_owner(*owner);
  if (const Node* n = node(cell)) qor_reactive::dispose_owner(n->owner);
  remove_node(cell);
}

Tree::Tree(std::unique_ptr<Backend> backend, GRef<GObject> content, double width, double height)
    : data_(std::make_unique<TreeData>()) {
  data_->backend = std::move(backend);
  Node root;
  root.kind = "qor.container";
  root.native = NativeKind::Container;
  root.layout = std::make_shared<const FirstChildLayout>();
  root.owner = qor_reactive::root_owner();
  root.widget = std::move(content);
  root.relayout_boundary = true;
  root.enabled = false;
  NodeId key = data_->nodes.insert(std::move(root));
  data_->windows.push_back(WindowRoot{key, width, height});
}

Tree::~Tree() = default;

Backend& Tree::backend() noexcept { return *data_->backend; }

TreeData& tree_data(Tree& tree) noexcept { return *tree.data_; }

const TreeData& tree_data(const Tree& tree) noexcept { return *tree.data_; }

}  // namespace qor_core
