#pragma once
// Callbacks of native list and tree views that reach the cell shown in one of their item widgets.

#include <cstdint>

#include "qor_core/lists.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_core/view_callbacks.hpp"

namespace qor_core {

// A callback (item widget, args...) calling `call(tree, node, item key, args...)`. Native views
// may call while the tree is in use; the call is then skipped and the answer is none.
template <class F>
auto cell_callback(NodeId node, F call) {
  return [node, call](GObject* item, auto... args) {
    return try_with_tree([&](Tree& tree) { return call(tree, node, item_key_of(item), args...); });
  };
}

// Builds a row into the new cell `cell`. A builder that panics takes the cell with it before the
// panic goes on, so no node is left that no view shows or removes.
template <class Build>
BuiltRow build_into_cell(NodeId cell, Build build) {
  try {
    return build();
  } catch (...) {
    try_with_tree([&](Tree& tree) { TreeLists(tree).discard_cell(cell); });
    throw;
  }
}

}  // namespace qor_core
