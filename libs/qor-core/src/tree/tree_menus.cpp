// Menus, header items, toolbar item lists, context menus and drag and drop on nodes: handed to the
// backend, with what automation needs to find them again (item element ids, the context menu that
// applies to each node).
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qor/log.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_menus.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kMenusLog = "qor_core::tree";

using MenuBuilder = ContextMenuBuilder;

void add_element_id(TreeData& data, std::string_view id) {
  const std::size_t start = id.find_first_not_of(':');
  data.element_ids.emplace(start == std::string_view::npos ? std::string_view() : id.substr(start));
}

// The ids of the items, submenus entered to any depth; a submenu entry adds nothing. The ids go
// into a set, so the visiting order does not show.
void collect_item_ids(TreeData& data, const std::vector<MenuItem>& items) {
  std::vector<const std::vector<MenuItem>*> lists{&items};
  while (!lists.empty()) {
    const std::vector<MenuItem>* list = lists.back();
    lists.pop_back();
    for (const MenuItem& item : *list) {
      if (const auto* action = std::get_if<menu::Action>(&item.entry)) {
        if (action->element_id) add_element_id(data, *action->element_id);
      } else if (const auto* submenu = std::get_if<menu::Submenu>(&item.entry)) {
        lists.push_back(&submenu->entries);
      }
    }
  }
}

// The node itself when it is live with a widget, else the first native view of its subtree.
std::optional<NodeId> context_menu_target(const TreeData& data, NodeId node) {
  const Node* n = data.node(node);
  if (n == nullptr) return std::nullopt;
  if (n->widget) return node;
  std::vector<NodeId> views;
  data.collect_native_views(node, views);
  if (views.empty()) return std::nullopt;
  return views.front();
}

void store_context_menu(TreeData& data, NodeId node, NodeId target, const ContextMenu& menu) {
  data.context_menus.insert_or_assign(node, menu);
  if (target != node) data.context_menus.insert_or_assign(target, menu);
}

}  // namespace

void TreeMenus::set_menu_bar(std::vector<MenuItem> items) {
  collect_item_ids(*data_, items);
  data_->backend->install_menu_bar(items);
}

void TreeHandlers::context_menu(NodeId node, std::vector<MenuItem> items) {
  const std::optional<NodeId> target = context_menu_target(*data_, node);
  if (!target) {
    qor::log(qor::Level::Warn, kMenusLog,
             "context_menu on a subtree with no native view — menu dropped");
    return;
  }
  collect_item_ids(*data_, items);
  store_context_menu(*data_, node, *target, ContextMenu(items));
  const GRef<GObject> widget = data_->live(*target).widget;  // held across the backend call
  data_->backend->attach_context_menu(widget.get(), target->bits(), items);
}

void TreeHandlers::context_menu_fn(NodeId node, MenuBuilder builder) {
  const std::optional<NodeId> target = context_menu_target(*data_, node);
  if (!target) {
    qor::log(qor::Level::Warn, kMenusLog,
             "context_menu_fn on a subtree with no native view — menu dropped");
    return;
  }
  store_context_menu(*data_, node, *target, ContextMenu(builder));
  const GRef<GObject> widget = data_->live(*target).widget;
  data_->backend->attach_context_menu_fn(widget.get(), target->bits(), std::move(builder));
}

MenuBuilder TreeHandlers::context_menu_for(NodeId node) const {
  if (data_->context_menus.empty()) return nullptr;
  NodeId at = node;
  for (;;) {
    const Node* n = data_->node(at);
    if (n == nullptr) return nullptr;
    auto found = data_->context_menus.find(at);
    if (found != data_->context_menus.end()) {
      if (const auto* builder = std::get_if<MenuBuilder>(&found->second)) return *builder;
      return qor::share_fn<std::vector<MenuItem>(double, double)>(
          [items = std::get<std::vector<MenuItem>>(found->second)](double, double) {
            return items;
          });
    }
    if (n->parent == kNoParent || n->parent == at) return nullptr;
    at = n->parent;
  }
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

void TreeHandlers::install_drag_source(NodeId node, DragPayloadProvider provider) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return;  // the provider is released here
  const GRef<GObject> widget = n->widget;
  data_->backend->install_drag_source(widget.get(), std::move(provider));
}

void TreeHandlers::install_drop_target(NodeId node, DropTargetSpec target) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return;  // the types and handlers are released here
  const GRef<GObject> widget = n->widget;
  data_->backend->install_drop_target(widget.get(), std::move(target));
}

}  // namespace qor_core
