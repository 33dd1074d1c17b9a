// The context-menu piece: its child's node opens whatever menu the signal holds at that moment.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "nav_pieces_test_support.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_pieces/nav/context_menu_piece.hpp"

namespace qor_pieces_test::context_menu_piece_test {
namespace {

using qor_core::MenuItem;
using qor_pieces::ContextMenuPiece;

MenuItem entry(std::string label) {
  qor_core::menu::Action action;
  action.label = std::move(label);
  return {action};
}

// Only for menus made of plain actions: std::get throws std::bad_variant_access on an item that
// holds a submenu or a separator.
std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const MenuItem& item : items) {
    out.push_back(std::get<qor_core::menu::Action>(item.entry).label);
  }
  return out;
}

class ContextMenus : public NavPiecesTest {};

TEST_F(ContextMenus, EachOpeningReadsTheSignalAndAGoneSignalOpensNothing) {
  // The signal belongs to an owner of its own, so the test can dispose of it later while the node
  // stays built.
  const qor_reactive::OwnerKey menu_owner = child_owner();
  const auto menu = qor_reactive::with_owner(menu_owner, [] {
    return qor_reactive::Signal<std::vector<MenuItem>>::create(std::vector{entry("Open")});
  });
  const NodeId node = build(ContextMenuPiece{TestLabel("row").into_any(), menu});
  EXPECT_EQ(last_created("qor.label"), std::optional<NodeId>(node)) << "the child's own node";
  // Looks the builder up again for each opening and runs it once with_tree has returned, so the
  // tree is not in use while the signal is read. "no menu" stands for a node without a handler,
  // which keeps that case apart from a menu with no entries.
  auto open = [&] {
    auto builder = qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeHandlers(t).context_menu_for(node); });
    return builder ? labels((*builder)(0, 0)) : std::vector<std::string>{"no menu"};
  };
  EXPECT_EQ(open(), (std::vector<std::string>{"Open"}));
  menu.set({entry("Rename"), entry("Delete")});
  EXPECT_EQ(open(), (std::vector<std::string>{"Rename", "Delete"}));
  qor_reactive::dispose_owner(menu_owner);
  // The handler outlives its signal, so the answer is an empty menu and not "no menu".
  EXPECT_EQ(open(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qor_pieces_test::context_menu_piece_test
