/*
 * Carries a window scope from one piece's build to another's through a shared cell: `ScopedShow`
 * records the scope current when it builds, and `ScopedPiece` later builds its content inside the
 * recorded scope.
 */
#include "qor_pieces/nav/scoped_pieces.hpp"

#include "qor_pieces/toolbar/window_scopes.hpp"

namespace qor_pieces {

WindowScopeCell new_window_scope_cell() {
  return std::make_shared<qor::BorrowCell<std::optional<WindowScopeSnapshot>>>();
}

qor_core::NodeId ScopedShow::build(qor_core::NodeId parent) && {
  WindowScopeSnapshot snapshot = capture_window_scope();
  std::optional<WindowScopeSnapshot> previous;  // released after the borrow
  {
    auto held = cell_->borrow_mut();
    previous = std::exchange(*held, std::move(snapshot));
  }
  return std::move(show_).build(parent);
}

qor_core::NodeId ScopedPiece::build(qor_core::NodeId parent) && {
  const std::optional<WindowScopeSnapshot> snapshot = *cell_->borrow();
  // With nothing recorded, or a target whose `scoped` is 0, the piece builds in whatever scope is
  // current.
  if (!snapshot || snapshot->target.scoped == 0)
    return qor_core::build_any(std::move(piece_), parent);
  return build_in_window_scope(
      RegionScope{
          .region = snapshot->target.node,
          .window = snapshot->window,
          .handle = snapshot->handle,
          .pane = snapshot->pane,
      },
      parent, std::move(piece_));
}

}  // namespace qor_pieces
