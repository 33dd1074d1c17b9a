/*
 * Gives a native tree view its operations on top of TreeSubject, each addressed by the view's node
 * and mostly by a row or item number as well. Both numbers are plain std::uint64_t, so the
 * compiler does not catch one passed for the other.
 */
#pragma once
// Tree views: rows in a hierarchy, with the cells their native view builds, sizes and parks,
// expansion, selection and scrolling.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qor_core/gobject.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_subject.hpp"
#include "qor_reactive/keys.hpp"

namespace qor_core {

class TreeViews : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  void bind_tree(NodeId node, TreeSource source);
  // Has three outcomes: none, a row handle paired with a node, or a node alone. Check the optional
  // first, then which alternative the variant holds.
  std::optional<std::variant<std::pair<SharedRowHandle, NodeId>, NodeId>> acquire_tree_cell(
      NodeId node, std::uint64_t item, GObject* widget);
  void register_tree_cell(NodeId node, std::uint64_t item, NodeId cell,
                          qor_reactive::OwnerKey owner, SharedRowHandle row);
  void layout_tree_row(NodeId node, std::uint64_t item);
  void set_tree_row_width(NodeId node, std::uint64_t row, double width);
  // Carries both dimensions, where set_tree_row_width carries only the width.
  void set_tree_row_size(NodeId node, std::uint64_t row, double width, double height);
  double tree_row_height(NodeId node, std::uint64_t row);
  std::vector<std::string> park_tree_row(NodeId node, std::uint64_t item);
  void reload_tree(NodeId node);
  void set_tree_row_expanded(NodeId node, std::uint64_t row, bool expanded);
  void select_tree_rows(NodeId node, std::vector<std::uint64_t> rows);
  void tree_scroll_to_row(NodeId node, std::uint64_t row);
  // The result can be none, so test it before using the source.
  std::optional<SharedTreeSource> tree_source(NodeId node) const;
};

}  // namespace qor_core
