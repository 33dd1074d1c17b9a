// The tree's layout host operations: the hints a node is laid out with, marking work, running the
// pass over every window and releasing the widgets of removed nodes afterwards, the root's size, a
// node's frame and whether it takes part.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "layout/layout_pass.hpp"
#include "qor/panic.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_core/tree_views.hpp"
#include "qor_core/view_callbacks.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

// The widgets nearest below `node` (which has none), each with its own reference; a subtree
// hidden on its own stays hidden, so it is left out.
void collect_top_widgets(const TreeData& data, NodeId node, std::vector<GRef<GObject>>& into) {
  const Node* n = data.node(node);
  if (n == nullptr) return;
  for (NodeId child : n->children) {
    const Node* c = data.node(child);
    if (c == nullptr || c->hidden) continue;
    if (c->widget) {
      into.push_back(c->widget);
    } else {
      collect_top_widgets(data, child, into);
    }
  }
}

}  // namespace

void TreeLayout::set_layout_hints(NodeId node, std::uint64_t packed) {
  Node* n = data_->node(node);
  if (n == nullptr) return;
  LayoutHints& hints = n->layout_hints;
  if ((packed >> 32) & 1U) hints.hint_flag = true;
  if (auto b = static_cast<std::uint8_t>(packed >> 24); b != 255) hints.hint_byte_b = b;
  if (auto word = static_cast<std::uint16_t>(packed); word != 0) hints.hint_word = word;
  if (auto a = static_cast<std::uint8_t>(packed >> 16); a != 255) hints.hint_byte_a = a;
}

void TreeLayout::copy_layout_flag(NodeId target, NodeId source) {
  const Node* s = data_->node(source);
  bool flag = s != nullptr && s->layout_hints.row_flag;
  if (Node* t = data_->node(target)) t->layout_hints.row_flag = flag;
}

void TreeLayout::animate_frame(NodeId node, Rect target) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return;
  const GRef<GObject> widget = n->widget;
  const Size current = n->frame ? Size{n->frame->width, n->frame->height} : Size{};
  const std::optional<Transition> transition = data_->transition_for(node);
  data_->backend->animate_frame(widget.get(), target, transition ? &*transition : nullptr,
                                current.width, current.height);
}

bool TreeLayout::mark_needs_layout(NodeId node) {
  const bool live = data_->nodes.contains(node);
  data_->mark_chain(node);
  return live;
}

void TreeLayout::request_layout() {
  data_->needs_layout = true;
  data_->place_all = true;
}

bool TreeLayout::invalidate_layout() {
  std::vector<NodeId> live;
  data_->nodes.for_each([&](NodeId id, const Node&) { live.push_back(id); });
  for (NodeId id : live) {
    Node& n = data_->live(id);
    n.needs_measure = true;
    n.needs_place = true;
    n.measure_cache.clear();
  }
  // Rows measure again at their next layout.
  for (auto& [node, binding] : data_->list_nodes) {
    for (auto& [item, cell] : binding.cells) cell.laid_out_width.reset();
  }
  for (auto& [node, binding] : data_->tree_view_nodes) {
    for (auto& [item, cell] : binding.cells) cell.laid_out_width.reset();
  }
  data_->marks_complete = false;
  data_->needs_layout = true;
  return true;
}

void TreeLayout::commit_layout() {
  TreeData& data = *data_;
  if (!data.needs_layout) return;
  data.needs_layout = false;
  LayoutPass pass(data, std::exchange(data.place_all, false));
  // Marks made while this pass runs belong to the next one.
  std::vector<NodeId> boundaries = std::exchange(data.marked_boundaries, {});
  for (NodeId boundary : boundaries) {
    if (Node* n = data.node(boundary)) n->listed_as_marked = false;
  }
  const bool marks_complete = std::exchange(data.marks_complete, true);
  // Settled before anything is placed, whichever way the pass starts: a boundary that grew has
  // stale sizes cached above it.
  const LayoutPass::Settled settled = pass.settle_boundaries(std::move(boundaries));
  // Only row cells marked (a row bound again as the list scrolls): their rows are laid out
  // below, and the window trees stay as they are.
  const bool cells_only =
      !settled.from_roots && settled.holding.empty() && !settled.cells.empty();
  const bool from_roots =
      pass.place_all() || !marks_complete || (!cells_only && !pass.relayout_settled(settled));
  const std::size_t window_count = from_roots ? data.windows.size() : 0;
  for (std::size_t i = 0; i < window_count; ++i) {
    if (data.windows.size() != window_count) {
      qor::panic("the window list changed while the tree was laid out");
    }
    const WindowRoot window = data.windows[i];
    pass.measure_node(window.root, {window.width, window.height});
    pass.place_node(window.root, {0.0, 0.0, window.width, window.height}, true, 0.0, 0.0);
  }
  // Row cells sit outside the window trees; the ones marked meanwhile are laid out here. After
  // a pass from the roots any cell may be marked, and every one is looked at; otherwise only the
  // cells the marks reached are, found under their item widget's key: a list binds its rows one
  // by one, and each bind would otherwise look through every cell of every list.
  auto waiting_rows = [&](const auto& views, auto&& wanted) {
    std::vector<std::pair<NodeId, std::uint64_t>> rows;
    if (!from_roots) {
      for (NodeId marked : settled.cells) {
        const Node* n = data.node(marked);
        if (n == nullptr || !n->needs_place || !n->widget) continue;
        const std::uint64_t item = item_key_of(n->widget.get());
        for (const auto& [node, binding] : views) {
          const auto found = binding.cells.find(item);
          if (found != binding.cells.end() && found->second.cell == marked &&
              wanted(found->second)) {
            rows.emplace_back(node, item);
          }
        }
      }
      return rows;
    }
    for (const auto& [node, binding] : views) {
      for (const auto& [item, cell] : binding.cells) {
        const Node* n = data.node(cell.cell);
        if (n != nullptr && n->needs_place && wanted(cell)) rows.emplace_back(node, item);
      }
    }
    return rows;
  };
  for (auto [node, item] : waiting_rows(data.tree_view_nodes, [](const auto&) { return true; })) {
    TreeViews(data).layout_tree_row(node, item);
  }
  for (auto [node, item] :
       waiting_rows(data.list_nodes, [](const ListCell& cell) { return cell.used; })) {
    TreeLists(data).layout_list_row(node, item);
  }
  std::vector<PendingUnmount> unmounts = std::exchange(data.pending_unmounts, {});
  for (PendingUnmount& removed : unmounts) {
    data.backend->dispatch_named_handler(removed.kind, removed.widget.get());
    data.backend->unmount_node(std::move(removed.widget));
  }
}

Size TreeLayout::set_root_size(double width, double height) {
  if (data_->windows.empty()) {
    qor::panic("index out of bounds: the len is 0 but the index is 0");
  }
  WindowRoot& main = data_->windows.front();
  if (main.width == width && main.height == height) return {width, height};
  main.width = width;
  main.height = height;
  data_->mark_chain(main.root);
  return {width, height};
}

std::optional<Rect> TreeLayout::frame(NodeId node) const {
  const Node* n = data_->node(node);
  if (n == nullptr) return std::nullopt;
  return n->frame;
}

void TreeLayout::set_visible(NodeId node, bool visible) {
  Node* n = data_->node(node);
  if (n == nullptr) return;
  n->hidden = !visible;
  if (n->widget) {
    const GRef<GObject> widget = n->widget;
    data_->backend->set_visible(widget.get(), visible);
    return;
  }
  // A node without a widget (a layout node) shows through the widgets at the top of its
  // subtree; under a pass-through parent it also stops taking room, so the parent lays out again.
  // Its element ids go with it: automation must not find, type into or tap what is not shown.
  std::vector<GRef<GObject>> tops;
  collect_top_widgets(*data_, node, tops);
  data_->mark_chain(n->parent);
  if (visible) {
    data_->restore_element_ids(node);
  } else {
    data_->park_element_ids(node);
  }
  for (const GRef<GObject>& widget : tops) data_->backend->set_visible(widget.get(), visible);
}

bool TreeLayout::in_hidden_subtree(NodeId node) const {
  for (const Node* n = data_->node(node); n != nullptr; n = data_->node(n->parent)) {
    if (n->hidden) return true;
  }
  return false;
}

}  // namespace qor_core
