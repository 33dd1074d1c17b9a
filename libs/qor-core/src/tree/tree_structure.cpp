// The tree's structure: creating nodes; attaching, moving, reordering and removing them, with
// their native widgets kept attached to the nearest native ancestor at the right position; and
// the structural queries.
#include <algorithm>
#include <utility>

#include "qor/panic.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/owner.hpp"
#include "tree/selection_snapshot.hpp"
#include "tree/tree_data.hpp"
#include "tree/wrapper_chain.hpp"

namespace qor_core {

// Holds two structures together: the logical tree of nodes and the flatter tree of native widgets,
// where layout nodes without a widget are skipped. Each change to a child list also adjusts the
// native view counts up the parents, which give new widgets their position. Removing a node
// detaches its widgets from the native ancestor while the nodes still exist, then drops the
// subtree with its side data. Structural changes mark the chain for layout, and queries answer
// nothing for an unknown node.
[[noreturn]] void panic_invalid_node_key(NodeId id);

namespace {

// Copies what the tree keeps of a props record into the node, by the record's type.
void take_snapshot(Node& node, qor::AnyRef props) {
  if (const auto* p = props.get_if<LabelProps>()) {
    node.text = p->text;
  } else if (const auto* p = props.get_if<NavMenuProps>()) {
    // No selection is stored as `kNoSelection` with value -1.0, while a selected index of 2 gives
    // 2 and 2.0.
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
    // No fraction means indeterminate, which is stored as on = true and value 0.
    node.on = !p->fraction.has_value();
    node.value = p->fraction.value_or(0.0);
  } else if (const auto* p = props.get_if<PickerProps>()) {
    node.selected = p->selected;
    node.value = static_cast<double>(p->selected);
    // A selection past the end gives an empty text: index 3 of three options matches nothing.
    node.text = p->selected < p->options.size() ? p->options[p->selected] : std::string();
    node.options = p->options;
    node.enabled = p->enabled;
  } else if (const auto* p = props.get_if<TextAreaProps>()) {
    node.text = p->text;
  }
}

// The widget a native view must have.
GObject* view_widget(TreeData& data, NodeId view) {
  Node& n = data.live(view);
  // A node counted as a native view without a widget breaks the tree's own rule, so this panics
  // rather than hand out null.
  if (!n.widget) qor::panic("a native view has a widget");
  return n.widget.get();
}

// Removes each occurrence, so an id listed twice does not leave one behind.
void erase_all(std::vector<NodeId>& list, NodeId key) {
  list.erase(std::remove(list.begin(), list.end(), key), list.end());
}

// Detaches every native view of `node` from the native ancestor reached from `from`.
void detach_views(TreeData& data, NodeId from, NodeId node) {
  NodeId ancestor_id = data.native_ancestor(from);
  std::vector<NodeId> views = data.native_views(node);
  Node* ancestor = data.node(ancestor_id);
  if (ancestor == nullptr || !ancestor->widget) return;
  // Keeps the ancestor's widget alive over the whole series of backend calls.
  GRef<GObject> ancestor_widget = ancestor->widget;
  for (NodeId view : views) {
    data.backend->detach_child(ancestor_widget.get(), view_widget(data, view));
  }
}

}  // namespace

// Climbs from `from` up to `stop`, which is not tested itself; without `stop` the climb goes to
// the root.
bool TreeData::under_hidden_layout(NodeId from, std::optional<NodeId> stop) const {
  for (NodeId at = from; !stop || at != *stop;) {
    const Node* n = node(at);
    if (n == nullptr) return false;
    // Only a layout node counts, because it has no widget of its own that could be hidden in its
    // place.
    if (n->hidden && !n->widget) return true;
    if (n->parent == kNoParent || n->parent == at) return false;
    at = n->parent;
  }
  return false;
}

// Lists the child, raises the native counts and attaches its widgets to the nearest native
// ancestor. The child must already be off its former parent's list, because that list is not
// touched here. A missing parent or child panics.
NodeId TreeData::attach_at(NodeId parent_id, NodeId child_id, std::size_t index) {
  Node* parent = node(parent_id);
  if (parent == nullptr) qor::panic("attach to missing parent");
  // The child is checked before it is listed, so a refused attach leaves the parent as it was.
  Node* child = node(child_id);
  if (child == nullptr) qor::panic("attach missing child");
  // An index past the end appends: 9 in a list of three children becomes 3.
  auto at = parent->children.begin() +
            static_cast<std::ptrdiff_t>(std::min(index, parent->children.size()));
  parent->children.insert(at, child_id);
  child->parent = parent_id;
  const std::uint32_t weight = native_weight(*child);
  // The counts are raised before the position is asked for, so the tree is consistent when it is
  // read.
  shift_native_counts(parent_id, weight);

  NodeId ancestor_id = native_ancestor(parent_id);
  Node& ancestor = live(ancestor_id);
  if (!ancestor.widget) qor::panic("native ancestor");
  GRef<GObject> ancestor_widget = ancestor.widget;
  if (weight > 0) {
    // The child's views follow one another from the position of its first.
    std::uint32_t position = native_position(ancestor_id, child_id);
    // Views attached under a layout node kept hidden stay hidden with it until it shows.
    const bool hidden = under_hidden_layout(parent_id, ancestor_id);
    // A child with its own widget is attached as one view, and whatever is below it stays inside
    // that widget. Otherwise each view below it is attached in turn: two views from position 2 go
    // to 2 and 3.
    if (child->widget) {
      backend->attach_child(ancestor_widget.get(), child->widget.get(), position);
      if (hidden) backend->set_visible(child->widget.get(), false);
    } else {
      for (NodeId view : native_views(child_id)) {
        GObject* widget = view_widget(*this, view);
        backend->attach_child(ancestor_widget.get(), widget, position++);
        if (hidden) backend->set_visible(widget, false);
      }
    }
  }
  ancestor_widget.reset();
  mark_chain(parent_id);
  return child_id;
}

// Works from the outside in: off the parent's list, out of the counts, off the native ancestor,
// and only then is the subtree dropped. The parent is noted first because the node is gone by the
// time its chain is marked.
void TreeData::remove_node(NodeId id) {
  std::optional<NodeId> old_parent;
  if (const Node* n = node(id)) {
    if (n->parent != kNoParent) old_parent = n->parent;
    if (Node* p = old_parent ? node(*old_parent) : nullptr) {
      erase_all(p->children, id);
      // Takes off what attaching added; the weight has to be read while the node still exists.
      shift_native_counts(*old_parent, -static_cast<std::int64_t>(native_weight(*n)));
    }
  }
  // Has to precede `remove_subtree`, which takes the nodes and widgets that detaching needs.
  if (old_parent) detach_views(*this, *old_parent, id);
  remove_subtree(id);
  if (old_parent) mark_chain(*old_parent);
  needs_layout = true;
}

// Uses its own stack instead of recursion, so a deep tree cannot exhaust the call stack. Parents
// go before their children.
void TreeData::remove_subtree(NodeId top) {
  std::vector<NodeId> stack{top};
  // List and tree view cells are reached through their binding. Both the owner of the cell and the
  // owner of its node are disposed, and the node joins the stack to be removed like a child.
  auto take_cells = [&](auto& cells) {
    for (auto& [item, cell] : cells) {
      qor_reactive::dispose_owner(cell.owner);
      if (const Node* n = node(cell.cell)) qor_reactive::dispose_owner(n->owner);
      stack.push_back(cell.cell);
    }
  };
  while (!stack.empty()) {
    NodeId id = stack.back();
    stack.pop_back();
    // Most nodes have no side data; an empty map is not searched.
    if (!context_menus.empty()) context_menus.erase(id);
    if (auto list = list_nodes.empty() ? list_nodes.end() : list_nodes.find(id);
        list != list_nodes.end()) {
      // The binding is moved out and erased from the map before its owners are disposed, so code
      // run by a disposal does not find a half-removed entry or disturb the loop.
      ListBinding binding = std::move(list->second);
      list_nodes.erase(list);
      take_cells(binding.cells);
    }
    if (auto view = tree_view_nodes.empty() ? tree_view_nodes.end() : tree_view_nodes.find(id);
        view != tree_view_nodes.end()) {
      TreeViewBinding binding = std::move(view->second);
      tree_view_nodes.erase(view);
      take_cells(binding.cells);
    }
    std::optional<Node> removed = nodes.remove(id);
    // An id already removed, for example one reached both as a cell and as a child, is skipped
    // here.
    if (!removed) continue;
    if (!handlers.empty()) handlers.erase(id);
    if (!listened_kinds.empty()) listened_kinds.erase(id);
    if (!links.empty()) links.erase(id);
    // The node's transition goes with it, so the count must drop or lookups would keep climbing
    // for nothing.
    if (removed->transition && transition_count > 0) --transition_count;
    if (removed->widget) {
      // A list cell's widget is released at once; others are queued with their kind to be
      // unmounted later.
      if (removed->native == NativeKind::ListCell) {
        removed->widget.reset();
      } else {
        pending_unmounts.push_back(PendingUnmount{removed->kind, std::move(removed->widget)});
      }
    }
    stack.insert(stack.end(), removed->children.begin(), removed->children.end());
  }
}

namespace {

// Visits every live node of the subtree under `top` (itself included), parents before children.
template <class Visit>
void for_each_in_subtree(TreeData& data, NodeId top, Visit&& visit) {
  std::vector<NodeId> stack{top};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    Node* n = data.node(id);
    if (n == nullptr) continue;
    visit(*n);
    // Read after the visit, so `visit` must not remove the node. The last child comes off the
    // stack first, so siblings are visited in reverse.
    stack.insert(stack.end(), n->children.begin(), n->children.end());
  }
}

}  // namespace

void TreeData::invalidate_measures(NodeId top) {
  for_each_in_subtree(*this, top, [](Node& n) {
    n.needs_measure = true;
    n.measure_cache.clear();
  });
}

void TreeData::park_element_ids(NodeId top) {
  for_each_in_subtree(*this, top, [](Node& n) {
    // Moves the id aside, so the node is no longer reported under it. A node without an id keeps
    // what was parked before.
    if (n.element_id) n.parked_element_id = std::exchange(n.element_id, std::nullopt);
  });
}

void TreeData::restore_element_ids(NodeId top) {
  for_each_in_subtree(*this, top, [](Node& n) {
    // The parked id is cleared in either case. An id set in the meantime wins: with "a" parked and
    // "b" current, "b" stays and "a" is dropped.
    std::optional<std::string> parked = std::exchange(n.parked_element_id, std::nullopt);
    if (!n.element_id) n.element_id = std::move(parked);
  });
}

// Answers a node that has no parent yet. With `native` false it gets no widget and serves layout
// only.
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
  // The node goes in first because the backend needs its key. It is then looked up afresh, as the
  // call may have changed the node table.
  GRef<GObject> widget = data_->backend->create_node_widgets(kind, props, key.bits());
  data_->live(key).widget = std::move(widget);
  return key;
}

NodeId TreeStructure::append_child(NodeId parent, NodeId child) {
  const Node* p = data_->node(parent);
  // A missing parent gives index 0 only to reach `attach_at`, which panics on it.
  return data_->attach_at(parent, child, p != nullptr ? p->children.size() : 0);
}

// Moves a node with its subtree to the end of another parent's list. Answers false, with nothing
// changed, when either is missing, the node is a window root, or the move would make a cycle.
bool TreeStructure::reparent(NodeId node, NodeId new_parent) {
  TreeData& data = *data_;
  Node* n = data.node(node);
  if (n == nullptr || !data.nodes.contains(new_parent)) return false;
  // Already there counts as success, and the node keeps its place among its siblings.
  if (n->parent == new_parent) return true;
  for (const WindowRoot& window : data.windows) {
    if (window.root == node) return false;
  }
  // Climbs from the new parent; meeting the node means it would end up inside its own subtree. The
  // climb starts at the new parent itself, so a node cannot become its own parent either.
  for (NodeId at = new_parent;;) {
    if (at == node) return false;
    const Node* up = data.node(at);
    if (up == nullptr || up->parent == kNoParent || up->parent == at) break;
    at = up->parent;
  }
  // Everything about the old place is undone before `attach_at` overwrites the parent link.
  NodeId old_parent = n->parent;
  detach_views(data, old_parent, node);
  if (Node* p = data.node(old_parent)) {
    erase_all(p->children, node);
    data.shift_native_counts(old_parent, -static_cast<std::int64_t>(TreeData::native_weight(*n)));
  }
  data.mark_chain(old_parent);
  data.attach_at(new_parent, node, data.live(new_parent).children.size());
  data.needs_layout = true;
  return true;
}

NodeId TreeStructure::insert_child(NodeId parent, NodeId child, std::size_t index) {
  return data_->attach_at(parent, child, index);
}

// Replaces the list and recounts the native views. The children's parent links are not set and no
// widget is attached or detached here.
void TreeStructure::set_children(NodeId parent, std::vector<NodeId> children) {
  TreeData& data = *data_;
  if (Node* p = data.node(parent)) {
    // The same list in the same order changes nothing, so no layout is asked for.
    if (p->children == children) return;
    p->children = std::move(children);
    std::uint32_t count = 0;
    for (NodeId child : p->children) {
      if (const Node* c = data.node(child)) count += TreeData::native_weight(*c);
    }
    // The difference is signed, as the list may shrink: from 3 views to 5 gives +2, from 5 to 3
    // gives -2.
    const std::int64_t delta = static_cast<std::int64_t>(count) - p->native_below;
    p->native_below = count;
    // A node with its own widget stops the change, so the counts above it do not depend on its
    // children.
    if (!p->widget && p->parent != kNoParent && p->parent != parent) {
      data.shift_native_counts(p->parent, delta);
    }
  }
  NodeId ancestor_id = data.native_ancestor(parent);
  Node& ancestor = data.live(ancestor_id);
  if (!ancestor.widget) qor::panic("native ancestor");
  std::vector<NodeId> views;
  data.collect_native_views(ancestor_id, views);
  // The result is unused; the call is there to panic if a collected view has no widget.
  for (NodeId view : views) view_widget(data, view);
  data.mark_chain(parent);
  data.needs_layout = true;
}

// The subtree is destroyed, not kept for attaching again; `reparent` is the way to move a node.
void TreeStructure::detach(NodeId node) { data_->remove_node(node); }

bool TreeStructure::contains(NodeId node) const { return data_->nodes.contains(node); }

std::optional<NodeId> TreeStructure::native_view_under(NodeId node) const {
  const NativeSearch search = data_->search_native_view(node);
  if (search.outcome != NativeSearch::Found) return std::nullopt;
  return search.view;
}

std::vector<NodeId> TreeStructure::ancestors(NodeId node) const {
  std::vector<NodeId> found;
  // The callback collects and answers false, so no ancestor is accepted and the search goes on.
  find_wrapper_ancestor(*data_, node, [&](NodeId ancestor) {
    found.push_back(ancestor);
    return false;
  });
  return found;
}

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
  // A root that names itself as parent is reported as having none.
  if (n == nullptr || n->parent == kNoParent || n->parent == node) return std::nullopt;
  return n->parent;
}

std::optional<std::string_view> TreeStructure::kind(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr) return std::nullopt;
  return n->kind;
}

std::optional<GRef<GObject>> TreeStructure::native_handle(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return std::nullopt;
  return n->widget;
}

std::optional<NodeSnapshot> TreeStructure::node_snapshot(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr) return std::nullopt;
  return NodeSnapshot{n->text, n->options, n->value, n->selected, n->on, n->enabled, n->focused};
}

std::optional<NativeInspection> TreeStructure::inspect_native(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return std::nullopt;
  return data_->backend->inspect_widget(n->widget.get());
}

std::vector<ElementReport> TreeStructure::all_nodes() const {
  std::vector<ElementReport> reports;
  data_->nodes.for_each([&](NodeId, const Node& n) {
    // Nodes whose id is parked have no `element_id` and so are left out.
    if (!n.element_id || !n.widget) return;
    reports.push_back(ElementReport{*n.element_id, std::string(n.kind), n.accessibility,
                                    data_->backend->inspect_widget(n.widget.get())});
  });
  return reports;
}

// Answers the first window's root, and panics when there is no window.
NodeId TreeStructure::root() const {
  if (data_->windows.empty()) qor::panic("index out of bounds: the len is 0 but the index is 0");
  return data_->windows.front().root;
}

}  // namespace qor_core
