// The tree's side of native tree views: bindings, row cells reused across rows, row layout at the
// width or the fixed size the native view gives, and update records to the views.
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "layout/cell_layouts.hpp"
#include "qor_core/tree_views.hpp"
#include "qor_reactive/owner.hpp"
#include "tree/row_cells.hpp"
#include "tree/tree_data.hpp"
#include "tree/tree_driver.hpp"

namespace qor_core {
namespace {

// Wraps one change in a TreeUpdate addressed to the node as a native tree view. Reload, expand,
// select and scroll all go out this way and do not touch the cells kept in the binding.
void send_tree(TreeData& data, NodeId node, TreeUpdate::Payload payload) {
  send_update(data, node, NativeKind::Tree, kTreeViewKind, TreeUpdate{std::move(payload)});
}

// Lays the item's cell out at `width` and keeps the resulting height in `measured_height`, which
// tree_row_height reports later. An unbound node or an item without a cell is ignored.
void relayout_tree_row(TreeData& data, NodeId node, std::uint64_t item, double width) {
  auto binding = data.tree_view_nodes.find(node);
  if (binding == data.tree_view_nodes.end()) return;
  auto found = binding->second.cells.find(item);
  if (found == binding->second.cells.end()) return;
  // A reference of its own keeps the source alive through the layout, even if the binding is
  // replaced meanwhile.
  const SharedTreeSource source = binding->second.source;
  TreeCell& cell = found->second;
  // A height fixed by the native view wins over the source. With `fixed_height` 40 and
  // `row_height` 24 nothing is measured and 40 is passed on; without a fixed height 24 is passed,
  // and the row is measured if `measure_rows` is not zero.
  const bool measure = !cell.fixed_height && source->measure_rows != 0;
  const double height =
      lay_out_cell(data, cell, width, measure, cell.fixed_height.value_or(source->row_height));
  // Looked up again by key, so that the write does not rely on iterators taken before the layout
  // ran.
  data.tree_view_nodes.at(node).cells.at(item).measured_height = height;
}

}  // namespace

// Gives the node a new source and starts it with no cells, since cells made for the old source
// cannot serve the new one.
void TreeViews::bind_tree(NodeId node, TreeSource source) {
  TreeData& data = *data_;
  if (auto old = data.tree_view_nodes.find(node); old != data.tree_view_nodes.end()) {
    // The old binding leaves the map before its cells are dropped, so whatever runs during the
    // drop no longer finds it under this node.
    TreeViewBinding replaced = std::move(old->second);
    data.tree_view_nodes.erase(old);
    drop_cells(data, replaced.cells);
  }
  auto shared = std::make_shared<const TreeSource>(std::move(source));
  data.tree_view_nodes[node] = TreeViewBinding{shared, {}};
  // The binding is stored by now, so callbacks that look the node up find it. Without a widget the
  // source is only recorded.
  if (GRef<GObject> widget = held_view_widget(data, node)) {
    data.backend->bind_tree(widget.get(), build_tree_view_callbacks(node, std::move(shared)));
  }
}

// Finds the cell for an item's row. A registered item gets its own row handle and cell back, with
// the element ids that park_tree_row parked restored; any other item gets a new cell node for
// `widget`. The new cell is not recorded here: that is left to register_tree_cell. The result is
// empty when the node is unbound or gone from the tree.
std::optional<Acquired> TreeViews::acquire_tree_cell(NodeId node, std::uint64_t item,
                                                     GObject* widget) {
  TreeData& data = *data_;
  auto binding = data.tree_view_nodes.find(node);
  if (binding == data.tree_view_nodes.end() || !data.nodes.contains(node)) return std::nullopt;
  if (auto found = binding->second.cells.find(item); found != binding->second.cells.end()) {
    data.restore_element_ids(found->second.cell);
    return Acquired{std::pair{found->second.row_handle, found->second.cell}};
  }
  return Acquired{new_cell_node(data, widget, std::make_shared<const TreeCellLayout>())};
}

// Records a cell under its item and releases what cannot be kept: the new cell and its owner when
// the node is no longer bound, or the earlier cell and owner when the item already had one.
void TreeViews::register_tree_cell(NodeId node, std::uint64_t item, NodeId cell,
                                   qor_reactive::OwnerKey owner, SharedRowHandle row) {
  TreeData& data = *data_;
  auto binding = data.tree_view_nodes.find(node);
  if (binding == data.tree_view_nodes.end()) {
    data.drop_cell(cell, owner);
    return;
  }
  TreeCell fresh;
  fresh.cell = cell;
  fresh.owner = owner;
  fresh.row_handle = std::move(row);
  // When the item already has an entry, try_emplace leaves `fresh` unmoved, so it can still be
  // swapped in below.
  auto [at, inserted] = binding->second.cells.try_emplace(item, std::move(fresh));
  if (inserted) return;
  // The new entry replaces the old one whole: sizes assigned to or measured for the earlier cell
  // are not carried over.
  TreeCell old = std::exchange(at->second, std::move(fresh));
  // Owner and cell are compared separately, because registering the same one again must not
  // release it. The old owner is disposed here, so drop_cell below is given none.
  if (old.owner != owner) qor_reactive::dispose_owner(old.owner);
  if (old.cell != cell) data.drop_cell(old.cell, std::nullopt);
}

// Lays the row out again at the width row_width picks from the node and the cell. For an item
// without a cell that cell is null, and the relayout then does nothing.
void TreeViews::layout_tree_row(NodeId node, std::uint64_t item) {
  auto binding = data_->tree_view_nodes.find(node);
  if (binding == data_->tree_view_nodes.end()) return;
  auto found = binding->second.cells.find(item);
  const TreeCell* cell = found == binding->second.cells.end() ? nullptr : &found->second;
  relayout_tree_row(*data_, node, item, row_width(*data_, node, cell));
}

// Keeps the width on the cell and lays the row out at it. A height fixed earlier by
// set_tree_row_size stays in force.
void TreeViews::set_tree_row_width(NodeId node, std::uint64_t item, double width) {
  auto binding = data_->tree_view_nodes.find(node);
  if (binding == data_->tree_view_nodes.end()) return;
  if (auto found = binding->second.cells.find(item); found != binding->second.cells.end()) {
    found->second.assigned_width = width;
  }
  relayout_tree_row(*data_, node, item, width);
}

// Fixes both sides of the row. From here on each layout of this cell uses the given height and
// skips measuring.
void TreeViews::set_tree_row_size(NodeId node, std::uint64_t item, double width, double height) {
  auto binding = data_->tree_view_nodes.find(node);
  if (binding == data_->tree_view_nodes.end()) return;
  if (auto found = binding->second.cells.find(item); found != binding->second.cells.end()) {
    TreeCell& cell = found->second;
    const std::optional<double> previous = std::exchange(cell.fixed_height, height);
    // Earlier measurements are dropped only when the height is new or different: the first height
    // or a change from 24 to 30 drops them, 24 again does not, nor does a change of width alone.
    if (!previous || *previous != height) data_->invalidate_measures(cell.cell);
    cell.assigned_width = width;
  }
  relayout_tree_row(*data_, node, item, width);
}

// Reports the height kept by the last layout without laying anything out. It is 0 for an unbound
// node, an item without a cell, or a cell not laid out yet.
double TreeViews::tree_row_height(NodeId node, std::uint64_t item) {
  auto binding = data_->tree_view_nodes.find(node);
  if (binding == data_->tree_view_nodes.end()) return 0.0;
  auto found = binding->second.cells.find(item);
  if (found == binding->second.cells.end()) return 0.0;
  return found->second.measured_height.value_or(0.0);
}

// Parks the cell's element ids but leaves the cell registered, so the next acquire_tree_cell for
// the item reuses it. The returned list is empty on every path.
std::vector<std::string> TreeViews::park_tree_row(NodeId node, std::uint64_t item) {
  auto binding = data_->tree_view_nodes.find(node);
  if (binding == data_->tree_view_nodes.end()) return {};
  auto found = binding->second.cells.find(item);
  if (found == binding->second.cells.end()) return {};
  data_->park_element_ids(found->second.cell);
  return {};
}

void TreeViews::reload_tree(NodeId node) { send_tree(*data_, node, TreeUpdate::Reload{}); }

void TreeViews::set_tree_row_expanded(NodeId node, std::uint64_t row, bool expanded) {
  send_tree(*data_, node, TreeUpdate::Expand{row, expanded});
}

void TreeViews::select_tree_rows(NodeId node, std::vector<std::uint64_t> rows) {
  send_tree(*data_, node, TreeUpdate::Select{std::move(rows)});
}

void TreeViews::tree_scroll_to_row(NodeId node, std::uint64_t row) {
  send_tree(*data_, node, TreeUpdate::ScrollTo{row});
}

// The node must be in the tree as well as bound, so a binding that outlives its node is not handed
// out.
std::optional<SharedTreeSource> TreeViews::tree_source(NodeId node) const {
  if (!data_->nodes.contains(node)) return std::nullopt;
  auto binding = data_->tree_view_nodes.find(node);
  if (binding == data_->tree_view_nodes.end()) return std::nullopt;
  return binding->second.source;
}

}  // namespace qor_core
