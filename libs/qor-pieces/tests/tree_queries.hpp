/*
 * Turns a node into its kind and an element id into its node, each by building a short-lived view
 * over the tree inside the callback.
 */
#pragma once
// What the piece tests read back from the tree, one with_tree call each.

#include <optional>
#include <string>
#include <string_view>

#include "qor_core/node_id.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_structure.hpp"

namespace qor_pieces_test {

inline std::optional<std::string> kind_of(qor_core::NodeId node) {
  return qor_core::with_tree([&](qor_core::Tree& tree) -> std::optional<std::string> {
    // The kind arrives as a string_view, so it is copied into an owning string before the callback
    // returns; the caller's result then needs no tree storage.
    if (std::optional<std::string_view> kind = qor_core::TreeStructure(tree).kind(node))
      return std::string(*kind);
    return std::nullopt;
  });
}

// Passes the lookup's optional on unchanged, so callers check it before using the node.
inline std::optional<qor_core::NodeId> node_with_id(std::string_view id) {
  return qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeElementIds(tree).find_by_element_id(id); });
}

}  // namespace qor_pieces_test
