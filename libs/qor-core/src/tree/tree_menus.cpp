// Menus and toolbars: the menu bar, a window's header items and toolbar items, handed to the
// backend with the item element ids automation finds them by, and the Edit menu's undo state.
#include <utility>
#include <variant>
#include <vector>

#include "qor_core/tree_menus.hpp"
#include "tree/menu_item_ids.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {

void TreeMenus::set_menu_bar(std::vector<MenuItem> items) {
  collect_item_ids(*data_, items);
  data_->backend->install_menu_bar(items);
}

bool TreeMenus::set_header_items(NodeId window_root, std::vector<ToolbarOp> items) {
  const Node* n = data_->node(window_root);
  if (n == nullptr || !n->widget) return false;
  for (const ToolbarOp& op : items) {
    if (const auto* insert = std::get_if<toolbar_op::Insert>(&op)) {
      add_element_id(*data_, insert->item.id);
    }
  }
  const GRef<GObject> widget = n->widget;
  return data_->backend->set_header_items(widget.get(), items);
}

bool TreeMenus::update_toolbar_items(NodeId node, ItemSpecList items) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return false;
  const GRef<GObject> widget = n->widget;
  data_->backend->update_toolbar_items(widget.get(), items);
  return true;
}

bool TreeMenus::patch_toolbar_item(NodeId window_root, const ItemPatch& patch) {
  const Node* n = data_->node(window_root);
  if (n == nullptr || !n->widget) return false;
  const GRef<GObject> widget = n->widget;
  return data_->backend->patch_toolbar_item(widget.get(), patch);
}

void TreeMenus::set_undo_state(const UndoMenuState& state) { data_->undo_menu_state = state; }

}  // namespace qor_core
