/*
 * Builds its child and gives that node a context menu whose items are read from the signal when
 * the callback runs, not fixed at build time.
 */
#include "qor_pieces/nav/context_menu_piece.hpp"

#include <utility>

#include "qor_core/piece_tree_access.hpp"

namespace qor_pieces {

qor_core::NodeId ContextMenuPiece::build(qor_core::NodeId parent) && {
  const qor_core::NodeId node = qor_core::build_any(std::move(child), parent);
  // A menu whose signal is gone opens empty.
  qor_core::set_node_context_menu(node, [menu = menu] {
    return menu.try_with([](const std::vector<qor_core::MenuItem>& items) { return items; })
        .value_or(std::vector<qor_core::MenuItem>{});
  });
  return node;
}

}  // namespace qor_pieces
