// The tree's layout host operations: marking work, running the pass over every window and
// releasing the widgets of removed nodes afterwards.
#include <utility>
#include <vector>

#include "layout/layout_pass.hpp"
#include "qor/panic.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_core/tree_views.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {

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
  const bool from_roots = pass.place_all() || !marks_complete || !pass.relayout_settled(settled);
  const std::size_t window_count = from_roots ? data.windows.size() : 0;
  for (std::size_t i = 0; i < window_count; ++i) {
    if (data.windows.size() != window_count) {
      qor::panic("the window list changed while the tree was laid out");
    }
    const WindowRoot window = data.windows[i];
    pass.measure_node(window.root, {window.width, window.height});
    pass.place_node(window.root, {0.0, 0.0, window.width, window.height}, true, 0.0, 0.0);
  }
  // Row cells sit outside the window trees; the ones marked meanwhile are laid out here.
  auto waiting_rows = [&](const auto& views, auto&& wanted) {
    std::vector<std::pair<NodeId, std::uint64_t>> rows;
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

}  // namespace qor_core
