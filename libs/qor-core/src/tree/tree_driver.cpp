// The tree driver: node-level tree-view operations and row realisation for the native view.
#include "tree/tree_driver.hpp"

#include <utility>
#include <variant>

#include "qor_core/list_operations.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_views.hpp"
#include "qor_reactive/drain.hpp"
#include "tree/cell_callbacks.hpp"

namespace qor_core {
namespace {

// Shows `row` in the item widget: its cell is rebound, or built and recorded; then laid out.
void realize_row(NodeId node, const TreeSource& source, std::uint64_t row, GObject* item) {
  // The key belongs to the item widget, not to the row, so an item reused for another row finds
  // the cell it already has.
  const std::uint64_t key = item_key_of(item);
  std::optional<AcquiredCell> acquired;
  try_with_tree([&](Tree& tree) { acquired = TreeViews(tree).acquire_tree_cell(node, key, item); });
  // The tree is in use or the view is gone: the item stays empty until it is realised again.
  if (!acquired) return;
  // A pair means the item already had a cell, which only needs its handle pointed at the new row;
  // a bare node id is a fresh cell still to be filled.
  if (auto* reused = std::get_if<std::pair<SharedRowHandle, NodeId>>(&*acquired)) {
    if (reused->first) reused->first->rebind(row);
  } else {
    const NodeId cell = std::get<NodeId>(*acquired);
    // Building runs between two tree accesses, not inside one, because the source's row builder
    // may need the tree itself.
    BuiltRow built = build_into_cell(cell, [&] { return (*source.build_row)(row, cell); });
    // Records the owner and handle under the item's key, so that layout below and a later
    // realisation of the same item can find them.
    with_tree([&](Tree& tree) {
      TreeViews(tree).register_tree_cell(node, key, cell, built.owner, std::move(built.handle));
    });
  }
  // Effects triggered by the rebind or the build run before layout, so the row is measured with
  // its new content. No tree access is open at this point.
  qor_reactive::drain_effects();
  with_tree([&](Tree& tree) { TreeViews(tree).layout_tree_row(node, key); });
}

}  // namespace

void bind_tree_source(NodeId node, TreeSource source) {
  with_tree([&](Tree& tree) { TreeViews(tree).bind_tree(node, std::move(source)); });
}

std::optional<SharedTreeSource> tree_source_of(NodeId node) {
  return with_tree([&](Tree& tree) { return TreeViews(tree).tree_source(node); });
}

void reload_tree_by_id(NodeId node) {
  with_tree([&](Tree& tree) { TreeViews(tree).reload_tree(node); });
}

void tree_scroll_to_row_by_id(NodeId node, std::uint64_t row) {
  with_tree([&](Tree& tree) { TreeViews(tree).tree_scroll_to_row(node, row); });
}

void realize_tree_row(NodeId node, std::uint64_t row, GObject* item) {
  const auto source = try_with_tree([&](Tree& tree) { return TreeViews(tree).tree_source(node); });
  // The outer optional is empty when the tree could not be entered, the inner one when the node
  // has no source. The local copy holds the source while the row is built.
  if (source && *source) realize_row(node, ***source, row, item);
}

TreeViewCallbacks build_tree_view_callbacks(NodeId node, SharedTreeSource source) {
  using Parent = std::optional<std::uint64_t>;
  using Position = std::optional<std::size_t>;
  // Each callback that needs the source captures its own shared copy, so the source lives as long
  // as the native view keeps the callbacks. Those that work on a cell go through cell_callback and
  // are given the item's key.
  TreeViewCallbacks callbacks;
  callbacks.child_count =
      qor::share_fn<std::size_t(Parent)>([source](Parent parent) -> std::size_t {
        // A source without this function reports no children, at the top level as well as under a
        // row.
        return source->child_count ? (*source->child_count)(parent) : 0;
      });
  callbacks.child_at = qor::share_fn<std::uint64_t(Parent, std::size_t)>(
      [source](Parent parent, std::size_t index) -> std::uint64_t {
        return source->child_at ? (*source->child_at)(parent, index) : 0;
      });
  // Left unset when the source does not answer it, so the entry's absence tells the view so.
  if (source->has_children) {
    callbacks.has_children = qor::share_fn<bool(std::uint64_t)>(
        [source](std::uint64_t row) { return (*source->has_children)(row); });
  }
  // Entries that only forward a row key to the source, each present when the source answers.
  auto forward = [&source]<class R>(const qor::SharedFn<R(std::uint64_t)>& field) {
    // Stays empty unless the source has the field.
    qor::SharedFn<R(std::uint64_t)> entry;
    if (field) {
      // The function is captured by reference into the source, so the source copy captured beside
      // it is what keeps that reference valid.
      entry = qor::share_fn<R(std::uint64_t)>(
          [source, &field = *field](std::uint64_t row) { return field(row); });
    }
    return entry;
  };
  callbacks.is_header = forward(source->is_header);
  callbacks.is_expanded = forward(source->is_expanded);
  callbacks.label_text = forward(source->label_text);
  // The accessory is wrapped in an optional of its own, which must be checked before it is
  // unwrapped for forwarding.
  if (source->accessory) callbacks.accessory = forward(*source->accessory);
  callbacks.realize_row = qor::share_fn<void(std::uint64_t, GObject*)>(
      [node, source](std::uint64_t row, GObject* item) { realize_row(node, *source, row, item); });
  callbacks.park_row = qor::share_fn<void(GObject*)>(
      cell_callback(node, [](Tree& tree, NodeId view, std::uint64_t key) {
        TreeViews(tree).park_tree_row(view, key);
      }));
  callbacks.row_width = qor::share_fn<void(GObject*, double)>(
      cell_callback(node, [](Tree& tree, NodeId view, std::uint64_t key, double width) {
        TreeViews(tree).set_tree_row_width(view, key, width);
      }));
  callbacks.row_size = qor::share_fn<void(GObject*, double, double)>(cell_callback(
      node, [](Tree& tree, NodeId view, std::uint64_t key, double width, double height) {
        TreeViews(tree).set_tree_row_size(view, key, width, height);
      }));
  // The height may be missing, so the result is an optional that the callback below turns into
  // 0.0.
  auto height = cell_callback(node, [](Tree& tree, NodeId view, std::uint64_t key) {
    return TreeViews(tree).tree_row_height(view, key);
  });
  callbacks.row_height = qor::share_fn<double(GObject*)>(
      [height](GObject* item) { return height(item).value_or(0.0); });
  // Guard and mover are offered together or not at all. The guard's answer is passed on unchanged,
  // and true means the move is denied.
  if (source->moves) {
    callbacks.move_guard = qor::share_fn<bool(std::uint64_t, Parent, Position)>(
        [source](std::uint64_t row, Parent parent, Position position) {
          return (*source->moves->guard)(row, parent, position);
        });
    callbacks.mover = qor::share_fn<void(std::uint64_t, Parent, Position)>(
        [source](std::uint64_t row, Parent parent, Position position) {
          (*source->moves->mover)(row, parent, position);
        });
  }
  return callbacks;
}

qor::Expected<qor::Unit> move_tree_row(NodeId node, std::uint64_t row,
                                       std::optional<std::uint64_t> parent,
                                       std::optional<std::size_t> position) {
  using Answer = qor::Expected<qor::Unit>;
  // Fetches the source in an access that ends here, so the guard and mover run with the tree free
  // and may use it themselves.
  const std::optional<SharedTreeSource> source = tree_source_of(node);
  if (!source || !*source) return Answer::failure("no tree at this node");
  if (!(*source)->moves) return Answer::failure("tree is not movable");
  // The guard is asked before anything moves. If it returns true for row 7 under parent 3, the
  // call fails and the mover is not run.
  if ((*(*source)->moves->guard)(row, parent, position)) {
    return Answer::failure("move denied by the guard");
  }
  (*(*source)->moves->mover)(row, parent, position);
  // Success says that the guard let the move through and the mover ran; nothing is read back from
  // the mover.
  return qor::Unit{};
}

}  // namespace qor_core
