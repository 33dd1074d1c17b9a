#pragma once
// A child piece whose node opens the menu a signal holds: each opening reads the signal, so the
// menu follows it without rebuilding the child. Main thread.

#include <vector>

#include "qor_core/menu_item.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

struct ContextMenuPiece {
  qor_core::AnyPiece child;
  qor_reactive::Signal<std::vector<qor_core::MenuItem>> menu;

  // Builds the child and gives its outermost node the menu; answers that node.
  qor_core::NodeId build(qor_core::NodeId parent) &&;
};

}  // namespace qor_pieces
