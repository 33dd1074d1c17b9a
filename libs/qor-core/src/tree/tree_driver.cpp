// The tree driver: node-level tree-view operations and row realisation for the native view.
#include "qor_core/tree_driver.hpp"

#include <utility>
#include <variant>

#include "qor_core/tree_access.hpp"
#include "qor_reactive/drain.hpp"

namespace qor_core {

void bind_tree_source(NodeId node, TreeSource source) {
  with_tree([&](Tree& tree) { tree.bind_tree(node, std::move(source)); });
}

std::optional<SharedTreeSource> tree_source_of(NodeId node) {
  return with_tree([&](Tree& tree) { return tree.tree_source(node); });
}

void reload_tree_by_id(NodeId node) {
  with_tree([&](Tree& tree) { tree.reload_tree(node); });
}

void tree_scroll_to_row_by_id(NodeId node, std::uint64_t row) {
  with_tree([&](Tree& tree) { tree.tree_scroll_to_row(node, row); });
}

void realize_tree_row(NodeId node, std::uint64_t row, GObject* item) {
  const auto item_key = reinterpret_cast<std::uintptr_t>(item);
  auto acquired = try_with_tree([&](Tree& tree) {
    return std::pair{tree.acquire_tree_cell(node, item_key, item), tree.tree_source(node)};
  });
  if (!acquired || !acquired->first || !acquired->second) return;
  auto& [cell, source] = *acquired;
  if (auto* reused = std::get_if<std::pair<SharedRowHandle, NodeId>>(&*cell)) {
    if (reused->first) reused->first->rebind(row);
  } else {
    const NodeId cell_node = std::get<NodeId>(*cell);
    BuiltRow built = (*(*source)->build_row)(row, cell_node);
    with_tree([&](Tree& tree) {
      tree.register_tree_cell(node, item_key, cell_node, built.owner, std::move(built.handle));
    });
  }
  qor_reactive::drain_effects();
  with_tree([&](Tree& tree) { tree.layout_tree_row(node, item_key); });
}

qor::Expected<qor::Unit> move_tree_row(NodeId node, std::uint64_t row,
                                       std::optional<std::uint64_t> parent,
                                       std::optional<std::size_t> position) {
  using Answer = qor::Expected<qor::Unit>;
  const std::optional<SharedTreeSource> source = tree_source_of(node);
  if (!source || !*source) return Answer::failure("no tree at this node");
  if (!(*source)->moves) return Answer::failure("tree is not movable");
  if ((*(*source)->moves->guard)(row, parent, position)) {
    return Answer::failure("move denied by the guard");
  }
  (*(*source)->moves->mover)(row, parent, position);
  return qor::Unit{};
}

}  // namespace qor_core
