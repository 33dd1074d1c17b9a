// The tree and its nodes: construction, node creation, the native ancestor and native views, the
// layout marks, and the read-only queries.
#include <utility>

#include "qor/panic.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/owner.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

constexpr std::uint64_t kNoSelection = ~std::uint64_t{0};

// Copies what the tree keeps of a props record into the node, by the record's type.
void take_snapshot(Node& node, qor::AnyRef props) {
  if (const auto* p = props.get_if<LabelProps>()) {
    node.text = p->text;
  } else if (const auto* p = props.get_if<NavMenuProps>()) {
    node.selected = p->selected.value_or(kNoSelection);
    node.value = p->selected ? static_cast<double>(*p->selected) : -1.0;
  } else if (const auto* p = props.get_if<ButtonProps>()) {
    node.text = p->title;
    node.enabled = p->enabled;
    node.on = p->active;
  } else if (const auto* p = props.get_if<ToggleProps>()) {
    node.on = p->on;
    node.enabled = p->enabled;
  } else if (const auto* p = props.get_if<SliderProps>()) {
    node.value = p->value;
    node.enabled = p->enabled;
  } else if (const auto* p = props.get_if<TextFieldProps>()) {
    node.text = p->text;
    node.enabled = p->enabled;
  } else if (const auto* p = props.get_if<ProgressProps>()) {
    node.on = !p->fraction.has_value();
    node.value = p->fraction.value_or(0.0);
  } else if (const auto* p = props.get_if<PickerProps>()) {
    node.selected = p->selected;
    node.value = static_cast<double>(p->selected);
    node.text = p->selected < p->options.size() ? p->options[p->selected] : std::string();
    node.options = p->options;
    node.enabled = p->enabled;
  } else if (const auto* p = props.get_if<TextAreaProps>()) {
    node.text = p->text;
  }
}

}  // namespace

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

NodeId TreeStructure::create_node(std::string_view kind, qor::AnyRef props, SharedLayout layout,
                                  const LayoutHints& hints, bool native, bool boundary,
                                  qor_reactive::OwnerKey owner) {
  // Built as the argument itself, so the node is moved only once, into its slot.
  NodeId key = data_->nodes.insert([&] {
    Node node;
    take_snapshot(node, props);
    node.kind = kind;
    node.native = native_kind_of(kind);
    node.layout = std::move(layout);
    node.layout_hints = hints;
    node.relayout_boundary = boundary;
    node.owner = owner;
    return node;
  }());
  if (!native) return key;
  GRef<GObject> widget = data_->backend->create_node_widgets(kind, props, key.bits());
  data_->live(key).widget = std::move(widget);
  return key;
}

bool TreeStructure::contains(NodeId node) const { return data_->nodes.contains(node); }

std::size_t TreeStructure::child_count(NodeId node) const {
  const Node* n = data_->node(node);
  return n != nullptr ? n->children.size() : 0;
}

std::optional<NodeId> TreeStructure::first_child(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr || n->children.empty()) return std::nullopt;
  return n->children.front();
}

std::optional<NodeId> TreeStructure::parent(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr || n->parent == kNoParent || n->parent == node) return std::nullopt;
  return n->parent;
}

std::optional<std::string_view> TreeStructure::kind(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr) return std::nullopt;
  return n->kind;
}

std::optional<std::string> TreeElementIds::element_id(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr) return std::nullopt;
  return n->element_id;
}

std::optional<GRef<GObject>> TreeStructure::native_handle(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return std::nullopt;
  return n->widget;
}

std::optional<Rect> TreeLayout::frame(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr) return std::nullopt;
  return n->frame;
}

std::optional<NodeSnapshot> TreeStructure::node_snapshot(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr) return std::nullopt;
  return NodeSnapshot{n->text, n->options, n->value, n->selected, n->on, n->enabled, n->focused};
}

std::optional<AccessibilityInfo> TreeAccessibility::accessibility(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr) return std::nullopt;
  return n->accessibility;
}

std::optional<NativeInspection> TreeStructure::inspect_native(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return std::nullopt;
  return data_->backend->inspect_widget(n->widget.get());
}

std::vector<ElementReport> TreeStructure::all_nodes() const {
  std::vector<ElementReport> reports;
  data_->nodes.for_each([&](NodeId, const Node& n) {
    if (!n.element_id || !n.widget) return;
    reports.push_back(ElementReport{*n.element_id, std::string(n.kind), n.accessibility,
                                    data_->backend->inspect_widget(n.widget.get())});
  });
  return reports;
}

std::vector<std::string> TreeElementIds::element_ids() const {
  return {data_->element_ids.begin(), data_->element_ids.end()};
}

NodeId TreeStructure::root() const {
  if (data_->windows.empty()) qor::panic("index out of bounds: the len is 0 but the index is 0");
  return data_->windows.front().root;
}

}  // namespace qor_core
