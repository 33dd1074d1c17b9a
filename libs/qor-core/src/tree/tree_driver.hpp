#pragma once
// Tree views driven by their TreeSource: binding, reloading, scrolling, realising row cells for
// the native tree view, and moving rows with the source's guard.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "qor/expected.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/view_callbacks.hpp"

namespace qor_core {

// What the native tree view of `node` calls: the source's answers, and the tree's row cells
// through the non-panicking tree access (nothing while the tree is in use; heights answer 0).
TreeViewCallbacks build_tree_view_callbacks(NodeId node, SharedTreeSource source);

void bind_tree_source(NodeId node, TreeSource source);
void reload_tree_by_id(NodeId node);
void tree_scroll_to_row_by_id(NodeId node, std::uint64_t row);

// Shows row `row` in the native item `item`: the item's cell is reused (rebound to the row) or
// built, then laid out. Does nothing while the tree is in use.
void realize_tree_row(NodeId node, std::uint64_t row, GObject* item);

}  // namespace qor_core
