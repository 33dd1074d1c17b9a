#pragma once
// Menus as trees of `MenuEntry` values, and their conversion into the core menu model's records.
// The conversion registers every handler under a command id through a registrar: the global one
// for the menu bar and toolbar menus, the scoped one (ids removed with the current reactive
// owner) for context menus and list rows. Closures in entries are called once, at conversion.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/command_records.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_pieces/sources/text_source.hpp"

namespace qor_pieces {

using qor_core::MenuBarRole;
using qor_core::MenuRole;

struct MenuEntry {
  std::optional<Source<bool>> check;  // none: no check mark
  std::optional<std::string> id;      // the row's element id when drawn as pieces
  Source<std::string> label{std::string()};
  std::optional<qor_core::MenuShortcut> key_shortcut;  // none: the role's default
  std::optional<std::vector<MenuEntry>> children;      // present: a submenu
  ToolbarIcon icon;
  Source<bool> enabled{true};
  qor_core::MenuHandler handler;  // null: none
  bool separator = false;
  MenuBarRole menu_slot = MenuBarRole::None;  // a top-level submenu's place in the bar
  MenuRole role = MenuRole::None;

  static MenuEntry item(Source<std::string> label) {
    MenuEntry entry;
    entry.label = std::move(label);
    return entry;
  }
  // A standard command with its standard label and shortcut.
  static MenuEntry standard(MenuRole role) {
    MenuEntry entry;
    entry.role = role;
    return entry;
  }
  static MenuEntry submenu(Source<std::string> label, std::vector<MenuEntry> children) {
    MenuEntry entry = item(std::move(label));
    entry.children = std::move(children);
    return entry;
  }
  static MenuEntry divider() {
    MenuEntry entry;
    entry.separator = true;
    return entry;
  }

  MenuEntry shortcut(qor_core::MenuShortcut shortcut) && {
    key_shortcut = std::move(shortcut);
    return std::move(*this);
  }
  MenuEntry action(qor_core::MenuHandler action) && {
    handler = std::move(action);
    return std::move(*this);
  }
  // Any closure taking nothing, boxed into a handler of this entry alone.
  template <class F>
  requires std::is_invocable_v<F&> MenuEntry action(F action) && {
    return std::move(*this).action(qor::share_fn<void()>(std::move(action)));
  }
  MenuEntry checked(Source<bool> on) && {
    check = std::move(on);
    return std::move(*this);
  }
  MenuEntry enabled_when(Source<bool> on) && {
    enabled = std::move(on);
    return std::move(*this);
  }
  MenuEntry element_id(std::string text) && {
    id = std::move(text);
    return std::move(*this);
  }
  MenuEntry with_role(MenuRole standard_role) && {
    role = standard_role;
    return std::move(*this);
  }
};

// Registers a handler and answers its command id.
using MenuHandlerRegistrar = std::function<qor_core::CommandId(qor_core::MenuHandler)>;

std::vector<qor_core::MenuItem> convert_menu_entries(std::vector<MenuEntry> entries,
                                                     const MenuHandlerRegistrar& registrar);
// With the global registrar (`qor_core::register_menu_handler`).
std::vector<qor_core::MenuItem> convert_menu_entries(std::vector<MenuEntry> entries);
// With the scoped registrar: the handlers' ids go with the current reactive owner.
std::vector<qor_core::MenuItem> convert_menu_entries_scoped(std::vector<MenuEntry> entries);

// The command id a role stands for in the core model; 0 for the roles without a command.
qor_core::CommandId role_command_id(MenuRole role);
// The role's standard shortcut: primary and the key, shift as well for redo; none for most.
std::optional<qor_core::MenuShortcut> role_shortcut(MenuRole role);
// The key of the role's standard label in the framework's catalog.
std::string_view role_label_key(MenuRole role);

}  // namespace qor_pieces
