// The tree's side of native lists: bindings, lazily realised row cells reused across rows, row
// layout at the width the native view gives, and update records to the views.
#include <cmath>
#include <memory>
#include <utility>
#include <variant>

#include "layout/cell_layouts.hpp"
#include "lists/list_callbacks.hpp"
#include "lists/list_refresh.hpp"
#include "lists/list_state.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_reactive/owner.hpp"
#include "tree/row_cells.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

// Height changes up to this are not reported; width changes up to this do not re-lay rows.
constexpr double kRowThreshold = 0.25;
constexpr ListCellInsets kRowInsets{8, 12, 8, 12, 44};
constexpr ListCellInsets kHeaderInsets{0, 12, 0, 12, 0};

void send_list(TreeData& data, NodeId node, ListUpdate::Payload payload) {
  send_update(data, node, NativeKind::List, kListKind, ListUpdate{std::move(payload)});
}

// Answers whether the row's height changed.
bool relayout_list_row(TreeData& data, NodeId node, std::uint64_t item, double width) {
  // The binding, the cell and its used flag are tested before any layout, so a released row costs
  // nothing here and answers false.
  auto binding = data.list_nodes.find(node);
  if (binding == data.list_nodes.end()) return false;
  auto found = binding->second.cells.find(item);
  if (found == binding->second.cells.end() || !found->second.used) return false;
  // Held by value, so the source stays alive for the whole layout pass.
  const SharedListSource source = binding->second.source;
  // Headers are measured whatever the source says; ordinary rows are measured when measure_rows is
  // not zero. The source's row_height is passed along in both cases.
  const bool measure = found->second.header || source->measure_rows != 0;
  const double height = lay_out_cell(data, found->second, width, measure, source->row_height);
  // The pass may not touch the binding map; the cell record stays where it was.
  ListCell& cell = data.list_nodes.at(node).cells.at(item);
  // The new height is stored even when nothing is reported. A first measurement has no previous
  // height and answers false, leaving list_row_height to supply it. After that, going from 40 to
  // 40.25 stays silent, while 40 to 40.5 sends RowHeight and answers true.
  const std::optional<double> previous = std::exchange(cell.measured_height, height);
  if (!previous || std::fabs(*previous - height) <= kRowThreshold) return false;
  send_list(data, node, ListUpdate::RowHeight{item, height});
  return true;
}

}  // namespace

// Binds or rebinds a list. One shared source serves both the binding and the view's callbacks. A
// ListState is made just for a source with sections, and its presence is what later makes the
// other methods translate row numbers or reload instead of splicing.
void TreeLists::bind_list(NodeId node, ListSource source) {
  TreeData& data = *data_;
  auto shared = std::make_shared<const ListSource>(std::move(source));
  std::shared_ptr<ListState> state;
  if (shared->sections) state = ListState::create(node, shared);
  if (auto old = data.list_nodes.find(node); old != data.list_nodes.end()) {
    // The old cells' pieces would keep running with no view to show them.
    ListBinding replaced = std::move(old->second);
    // The old binding leaves the map before its cells are dropped, so code run by their disposal
    // cannot find it under this node.
    data.list_nodes.erase(old);
    drop_cells(data, replaced.cells);
  }
  // Stored before the view is bound, so a callback arriving during the bind finds the new binding.
  // The shared source is copied here because the callbacks take it over below.
  data.list_nodes[node] = ListBinding{shared, {}, state};
  // The reference keeps the widget alive across the backend call. Without a widget the binding is
  // still kept.
  if (GRef<GObject> widget = held_view_widget(data, node)) {
    data.backend->bind_list(widget.get(),
                            build_list_callbacks(node, std::move(shared), std::move(state)));
  }
}

// Gives the row handle and cell already kept for the item, or a new cell node. A new node is not
// entered in the binding's cells here; register_list_cell does that once the row is built. None
// means the node is stale or has no binding.
std::optional<Acquired> TreeLists::acquire_list_cell(NodeId node, std::uint64_t item,
                                                     GObject* widget, bool header) {
  TreeData& data = *data_;
  auto binding = data.list_nodes.find(node);
  if (binding == data.list_nodes.end() || !data.nodes.contains(node)) return std::nullopt;
  auto& cells = binding->second.cells;
  // Insets are chosen when a cell is created, so a row cell cannot serve as a header or the
  // reverse. Removing it makes the lookup below miss, and a new cell is made.
  if (auto found = cells.find(item); found != cells.end() && found->second.header != header) {
    remove_list_row(node, item);
  }
  if (auto found = cells.find(item); found != cells.end()) {
    ListCell& cell = found->second;
    // Undoes release_list_row: the row takes part in layout again and gets its parked element ids
    // back, unless it was marked as a display copy, whose ids stay parked.
    cell.used = true;
    if (!cell.display_copy) data.restore_element_ids(cell.cell);
    return Acquired{std::pair{cell.row_handle, cell.cell}};
  }
  const bool has_widget = static_cast<bool>(data.live(node).widget);
  const ListCellInsets insets = !has_widget ? ListCellInsets{}
                                : header    ? kHeaderInsets
                                            : kRowInsets;
  return Acquired{new_cell_node(data, widget, std::make_shared<const ListCellLayout>(insets))};
}

void TreeLists::register_list_cell(NodeId node, std::uint64_t item, NodeId cell,
                                   qor_reactive::OwnerKey owner, SharedRowHandle row, bool header) {
  TreeData& data = *data_;
  auto binding = data.list_nodes.find(node);
  if (binding == data.list_nodes.end()) {
    // The list went while the row was built: nothing will show or remove the row.
    data.drop_cell(cell, owner);
    return;
  }
  // Neither used nor measured_height is set here, so both start at the defaults of ListCell.
  ListCell fresh;
  fresh.cell = cell;
  fresh.owner = owner;
  fresh.row_handle = std::move(row);
  fresh.header = header;
  // try_emplace leaves its argument unmoved when the key is already present, so fresh is still
  // whole for the exchange below.
  auto [at, inserted] = binding->second.cells.try_emplace(item, std::move(fresh));
  if (inserted) return;
  ListCell old = std::exchange(at->second, std::move(fresh));
  // The replaced row's pieces would otherwise live on unseen.
  if (old.owner != owner) qor_reactive::dispose_owner(old.owner);
  // The same cell may be registered again and must then survive. No owner is passed, because the
  // old one was either disposed just above or now belongs to the new record.
  if (old.cell != cell) data.drop_cell(old.cell, std::nullopt);
}

void TreeLists::layout_list_row(NodeId node, std::uint64_t item) {
  const TreeData& data = *data_;
  auto binding = data.list_nodes.find(node);
  if (binding == data.list_nodes.end()) return;
  auto found = binding->second.cells.find(item);
  const ListCell* cell = found == binding->second.cells.end() ? nullptr : &found->second;
  // The answer is dropped because a changed height has already been sent to the view.
  relayout_list_row(*data_, node, item, row_width(data, node, cell));
}

void TreeLists::set_list_row_width(NodeId node, std::uint64_t item, double width) {
  auto binding = data_->list_nodes.find(node);
  if (binding == data_->list_nodes.end()) return;
  if (auto found = binding->second.cells.find(item); found != binding->second.cells.end()) {
    // The width is recorded even for a released cell, though the relayout below skips such a row.
    found->second.assigned_width = width;
  }
  relayout_list_row(*data_, node, item, width);
}

// Answers 0 for a row that is unknown, released or not yet measured.
double TreeLists::list_row_height(NodeId node, std::uint64_t item) {
  auto binding = data_->list_nodes.find(node);
  if (binding == data_->list_nodes.end()) return 0.0;
  auto found = binding->second.cells.find(item);
  if (found == binding->second.cells.end() || !found->second.used) return 0.0;
  return found->second.measured_height.value_or(0.0);
}

// Lays out every row in use again and returns those whose height moved past the threshold. A row
// measured for the first time is not among them.
std::vector<std::uint64_t> TreeLists::remeasure_list_rows(NodeId node) {
  std::vector<std::uint64_t> changed;
  for (const std::uint64_t item : list_cell_keys(node)) {
    // Looked up again for each row: laying one out may change the list's cells.
    auto binding = data_->list_nodes.find(node);
    if (binding == data_->list_nodes.end()) break;
    auto found = binding->second.cells.find(item);
    if (found == binding->second.cells.end() || !found->second.used) continue;
    // Cleared so that lay_out_cell sees no earlier width, even when row_width gives the same one
    // again.
    found->second.laid_out_width.reset();
    const double width = row_width(*data_, node, &found->second);
    if (relayout_list_row(*data_, node, item, width)) changed.push_back(item);
  }
  return changed;
}

// The keys are a copy, so a caller may change the cells while going through them. Released cells
// and headers are included.
std::vector<std::uint64_t> TreeLists::list_cell_keys(NodeId node) const {
  std::vector<std::uint64_t> keys;
  auto binding = data_->list_nodes.find(node);
  if (binding == data_->list_nodes.end()) return keys;
  keys.reserve(binding->second.cells.size());
  for (const auto& [item, cell] : binding->second.cells) keys.push_back(item);
  return keys;
}

// Keeps the cell and its owner for reuse by acquire_list_cell. With the measured height gone, the
// next layout counts as a first measurement and reports no change.
void TreeLists::release_list_row(NodeId node, std::uint64_t item) {
  auto binding = data_->list_nodes.find(node);
  if (binding == data_->list_nodes.end()) return;
  auto found = binding->second.cells.find(item);
  if (found == binding->second.cells.end()) return;
  found->second.used = false;
  found->second.measured_height.reset();
  data_->park_element_ids(found->second.cell);
}

void TreeLists::remove_list_row(NodeId node, std::uint64_t item) {
  auto binding = data_->list_nodes.find(node);
  if (binding == data_->list_nodes.end()) return;
  auto found = binding->second.cells.find(item);
  if (found == binding->second.cells.end()) return;
  // The record is moved out and erased before the drop, so disposal code that looks the row up
  // finds nothing.
  ListCell cell = std::move(found->second);
  binding->second.cells.erase(found);
  data_->drop_cell(cell.cell, cell.owner);
}

// From here on acquire_list_cell hands out this cell without restoring its ids. The used flag is
// untouched, so the row is still laid out.
void TreeLists::park_list_row_copy(NodeId node, std::uint64_t item) {
  auto binding = data_->list_nodes.find(node);
  if (binding == data_->list_nodes.end()) return;
  auto found = binding->second.cells.find(item);
  if (found == binding->second.cells.end()) return;
  found->second.display_copy = true;
  data_->park_element_ids(found->second.cell);
}

void TreeLists::refresh_list(NodeId node) {
  if (!data_->nodes.contains(node)) return;
  if (auto binding = data_->list_nodes.find(node);
      binding != data_->list_nodes.end() && binding->second.state) {
    // Marked before the record goes out, so a view that reads its rows in answer to Reload meets
    // state already marked.
    binding->second.state->mark_dirty();
  }
  send_list(*data_, node, ListUpdate::Reload{});
}

void refresh_list_rows(Tree& tree, NodeId node, std::size_t at, std::size_t removed,
                       std::size_t added) {
  TreeData& data = tree_data(tree);
  if (!data.nodes.contains(node)) return;
  if (auto binding = data.list_nodes.find(node);
      binding != data.list_nodes.end() && binding->second.state) {
    // Section headers shift the view's positions: the view reads its rows again.
    binding->second.state->rows_changed(at, removed, added);
    send_list(data, node, ListUpdate::Reload{});
    return;
  }
  // An empty change sends nothing to a list without sections; one with sections has already been
  // reloaded above.
  if (removed == 0 && added == 0) return;
  send_list(data, node, ListUpdate::Splice{at, removed, added});
}

// For a list with sections the given rows are discarded and the view reloads instead. False means
// the node is stale.
bool TreeLists::set_list_rows(NodeId node, std::vector<std::array<std::uint64_t, 3>> rows) {
  if (!data_->nodes.contains(node)) return false;
  if (auto binding = data_->list_nodes.find(node);
      binding != data_->list_nodes.end() && binding->second.state) {
    refresh_list(node);
    return true;
  }
  send_list(*data_, node, ListUpdate::Rows{std::move(rows)});
  return true;
}

void TreeLists::list_scroll_to_end(NodeId node) {
  auto binding = data_->list_nodes.find(node);
  if (binding == data_->list_nodes.end() || !data_->nodes.contains(node)) return;
  if ((*binding->second.source->row_count)() > 0)
    send_list(*data_, node, ListUpdate::ScrollToEnd{});
}

void TreeLists::list_scroll_to_row(NodeId node, std::uint64_t row) {
  auto binding = data_->list_nodes.find(node);
  if (binding == data_->list_nodes.end() || !data_->nodes.contains(node)) return;
  const std::size_t rows = (*binding->second.source->row_count)();
  if (rows == 0) return;
  // Clamped to the last row: asking for row 12 of 10 gives 9. The empty list has returned already,
  // since rows - 1 would wrap around at zero.
  std::uint64_t position = std::min<std::uint64_t>(row, rows - 1);
  if (const std::shared_ptr<ListState> state = binding->second.state) {
    // With sections the view counts differently from the source, so the row becomes a visible
    // index; if it has none, the clamped row number is used.
    position = list_visible_index_of_row(*state, position).value_or(position);
  }
  send_list(*data_, node, ListUpdate::ScrollToRow{position});
}

// True means the record was sent, not that something is selected. With sections, rows without a
// visible index are left out, so the selection sent may be empty.
bool TreeLists::select_list_rows(NodeId node, std::vector<std::uint64_t> rows) {
  auto binding = data_->list_nodes.find(node);
  if (binding == data_->list_nodes.end() || !data_->nodes.contains(node)) return false;
  if (const std::shared_ptr<ListState> state = binding->second.state) {
    std::vector<std::uint64_t> positions;
    positions.reserve(rows.size());
    for (std::uint64_t row : rows) {
      if (auto position = list_visible_index_of_row(*state, row)) positions.push_back(*position);
    }
    rows = std::move(positions);
  }
  send_list(*data_, node, ListUpdate::Select{std::move(rows)});
  return true;
}

void TreeLists::set_list_mode(NodeId node, std::uint8_t mode) {
  send_list(*data_, node, ListUpdate::Mode{mode});
}

// The returned pointer shares ownership, so the source outlives a later rebind for as long as the
// caller holds it.
std::optional<SharedListSource> TreeLists::list_source(NodeId node) const {
  if (!data_->nodes.contains(node)) return std::nullopt;
  auto binding = data_->list_nodes.find(node);
  if (binding == data_->list_nodes.end()) return std::nullopt;
  return binding->second.source;
}

// Drops a parentless list cell without touching the bindings; a registered row goes through
// remove_list_row, which erases its record too. Other kinds of node and attached cells are left
// alone.
void TreeLists::discard_cell(NodeId cell) {
  const Node* n = data_->node(cell);
  if (n == nullptr || n->kind != kListCellKind || n->parent != kNoParent) return;
  data_->drop_cell(cell, std::nullopt);
}

}  // namespace qor_core
