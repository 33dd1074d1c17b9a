#pragma once
// Row cells shared by lists and tree views: the cell nodes realised for the rows of the native
// view, laid out at the row's width, and the update records sent to the view.

#include <optional>
#include <string_view>

#include "layout/layout_pass.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/native_kind.hpp"
#include "qor_core/node_id.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {

using Acquired = AcquiredCell;

// The view's widget, held across the backend call; empty when the node is stale or has none.
GRef<GObject> held_view_widget(const TreeData& data, NodeId node);

template <class Update>
void send_update(TreeData& data, NodeId node, NativeKind native, std::string_view kind,
                 Update update) {
  if (GRef<GObject> widget = held_view_widget(data, node)) {
    data.backend->update_node_widgets(widget.get(), native, kind, update, nullptr);
  }
}

// A parentless cell node on the native row `widget`, laid out by `layout`.
NodeId new_cell_node(TreeData& data, GObject* widget, SharedLayout layout);

template <class Cells>
void drop_cells(TreeData& data, Cells& cells) {
  for (auto& [item, cell] : cells) data.drop_cell(cell.cell, cell.owner);
  cells.clear();
}

// The width a row is laid out at: its own, else the view's, else the main window's.
template <class Cell>
double row_width(const TreeData& data, NodeId view, const Cell* cell) {
  if (cell != nullptr && cell->assigned_width) return *cell->assigned_width;
  if (const Node* n = data.node(view); n != nullptr && n->frame) return n->frame->width;
  return data.windows.empty() ? 0.0 : data.windows.front().width;
}

// Measures (when asked) and places a cell at `width`; answers its height.
template <class Cell>
double lay_out_cell(TreeData& data, Cell& cell, double width, bool measure, double fixed) {
  if (!cell.laid_out_width || *cell.laid_out_width != width) {
    data.invalidate_measures(cell.cell);
    cell.laid_out_width = width;
  }
  LayoutPass pass(data);
  const double height =
      measure ? pass.measure_node(cell.cell, {width, std::nullopt}).height : fixed;
  pass.place_node(cell.cell, {0.0, 0.0, width, height}, true, 0.0, 0.0);
  data.live(cell.cell).needs_measure = false;
  return height;
}

}  // namespace qor_core
