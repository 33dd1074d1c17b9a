#pragma once
// Pieces that remember the window scope in force when their navigation content was built and
// enter it again whenever a branch of that content is built later. A `Show` builds its branches
// from an effect, long after the build that made it, when no window scope is pushed any more;
// without this the toolbar items such a branch declares would land on the main window.
//
// `ScopedShow` refreshes the shared cell each time it is built; every `ScopedPiece` sharing the
// cell then builds inside the latest capture. A capture taken outside any scope, or an empty
// cell, builds without pushing anything. A conflicting borrow of the cell panics.

#include <memory>
#include <optional>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/nav/page_conditions.hpp"
#include "qor_pieces/structure/show.hpp"

namespace qor_pieces {

using WindowScopeCell = std::shared_ptr<qor::BorrowCell<std::optional<WindowScopeSnapshot>>>;

// An empty cell.
WindowScopeCell new_window_scope_cell();

class ScopedShow {
 public:
  ScopedShow(WindowScopeCell cell, Show show) : cell_(std::move(cell)), show_(std::move(show)) {}
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  WindowScopeCell cell_;
  Show show_;
};
// The name the navigation view's builders use for it.
using ScopeCapture = ScopedShow;

class ScopedPiece {
 public:
  ScopedPiece(WindowScopeCell cell, qor_core::AnyPiece piece)
      : cell_(std::move(cell)), piece_(std::move(piece)) {}
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  WindowScopeCell cell_;
  qor_core::AnyPiece piece_;
};

// A row of content (a decorated container) built like a `ScopedPiece`.
class ScopedRow {
 public:
  template <class P>
  ScopedRow(P row, WindowScopeCell cell)
      : inner_(std::move(cell), qor_core::box_piece(std::move(row))) {}
  qor_core::NodeId build(qor_core::NodeId parent) && { return std::move(inner_).build(parent); }

 private:
  ScopedPiece inner_;
};

}  // namespace qor_pieces
