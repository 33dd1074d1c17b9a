/*
 * Creates toolbar items and provides the ready-made button that toggles a split view's sidebar.
 * The factories go through `make`, which sets id and kind and leaves the other fields at their
 * defaults. The setters fill one field and move the item on, so they can be chained on a
 * temporary.
 */
#include <utility>

#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_windows.hpp"
#include "qor_pieces/link_tables.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"

namespace qor_pieces {

ToolbarItem ToolbarItem::make(const qor_core::ElementId& id, ToolbarItemKind kind) {
  ToolbarItem item;
  item.id = id.text;
  item.kind = std::move(kind);
  return item;
}

// The base overload copies just the text out of the temporary id, so the item keeps no pointer to
// the declaration.
ToolbarItem ToolbarItem::make(const qor_core::ElementIdDecl& id, ToolbarItemKind kind) {
  return make(qor_core::ElementId{std::string(id.id), &id}, std::move(kind));
}

// The string becomes a fixed source, so a language switch leaves it as it is; `localized` is the
// variant for translated labels.
ToolbarItem ToolbarItem::with_text(const qor_core::ElementId& id, std::string label) {
  ToolbarItem item = make(id, toolbar_kind::Action{});
  item.label = Source<std::string>(std::move(label));
  return item;
}

ToolbarItem ToolbarItem::with_text(const qor_core::ElementIdDecl& id, std::string label) {
  return with_text(qor_core::ElementId{std::string(id.id), &id}, std::move(label));
}

ToolbarItem ToolbarItem::localized(const qor_core::ElementId& id,
                                   qor_localization_ui::LocalizedText label) {
  ToolbarItem item = make(id, toolbar_kind::Action{});
  item.label = localized_source(std::move(label));
  return item;
}

ToolbarItem ToolbarItem::localized(const qor_core::ElementIdDecl& id,
                                   qor_localization_ui::LocalizedText label) {
  return localized(qor_core::ElementId{std::string(id.id), &id}, std::move(label));
}

// Callable on an rvalue only: a named item has to be passed through `std::move` and is left
// moved-from.
ToolbarItem ToolbarItem::tooltip(qor_localization_ui::LocalizedText text) && {
  tooltip_text = localized_source(std::move(text));
  return std::move(*this);
}

ToolbarItem ToolbarItem::symbol(qor_core::Symbol symbol) && {
  icon = qor_core::ButtonIcon(static_cast<std::uint8_t>(symbol));
  return std::move(*this);
}

ToolbarItem ToolbarItem::action(qor_core::MenuHandler action) && {
  handler = std::move(action);
  return std::move(*this);
}

ToolbarItems ToolbarItems::single(ToolbarItem item) {
  std::vector<ToolbarItem> items;
  // Moved in with `push_back`, since an initializer list would copy the item.
  items.push_back(std::move(item));
  return {std::move(items)};
}

ToolbarItem sidebar_toggle(qor_core::NodeId nav) {
  ToolbarItem item = ToolbarItem::make(kSidebarToggleIdDecl, toolbar_kind::Action{});
  // Follows the language: a switch retitles the button without a restart.
  item.label = localized_source(qor_localization_ui::text_key("qor_toggle_sidebar"));
  item.icon = qor_core::ButtonIcon(static_cast<std::uint8_t>(kSidebarToggleSymbol));
  item.placement = qor_core::ToolbarPlacement::Start;
  // Captures the node's id and opens the tree at the click, so no reference to the tree is held in
  // between.
  item.handler = qor::share_fn<void()>([nav] {
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeWindows(tree).toggle_split_pane(nav); });
  });
  return item;
}

}  // namespace qor_pieces
