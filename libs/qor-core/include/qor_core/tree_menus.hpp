#pragma once
// Menus and toolbars: the menu bar, a window's header items and toolbar items, and the Edit
// menu's undo state.

#include <vector>

#include "qor_core/menu_item.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/toolbar_item_records.hpp"
#include "qor_core/tree_subject.hpp"
#include "qor_core/undo_menu_state.hpp"

namespace qor_core {

class TreeMenus : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  void set_menu_bar(std::vector<MenuItem> items);
  bool set_header_items(NodeId window_root, std::vector<ToolbarOp> items);
  bool update_toolbar_items(NodeId node, ItemSpecList items);
  // True when the window has a native widget whose bar took the patch.
  bool patch_toolbar_item(NodeId window_root, const ItemPatch& patch);
  // The Edit menu's undo state. The native menus read their state from their actions, so the
  // tree only keeps the latest one.
  void set_undo_state(const UndoMenuState& state);
};

}  // namespace qor_core
