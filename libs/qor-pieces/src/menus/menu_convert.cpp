/*
 * Turns MenuEntry trees into MenuItem records. The convert_menu_entries functions lead into
 * convert_all, which hands each entry to convert_entry, and that calls convert_all again for a
 * submenu's children. The functions differ in the registrar that turns an entry's handler into a
 * command id. What an entry leaves out, its role can fill in: command, shortcut and label.
 */
#include <array>
#include <string_view>
#include <utility>

#include "qor_core/commands.hpp"
#include "qor_core/menus.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_localization/localization.hpp"
#include "qor_pieces/menus/menu_entry.hpp"

namespace qor_pieces {
namespace {

using qor_core::CommandId;
using qor_core::MenuItem;

// The key of each role's standard shortcut, with the primary modifier; 0 for none.
constexpr std::array<char, 15> kRoleShortcutKeys{
    {'x', 'c', 'v', 'a', 'z', 'z', 0, 0, 0, ',', 0, 0, 0, 'n', 0}};

// Declared ahead because it and convert_all call each other.
MenuItem convert_entry(MenuEntry entry, const MenuHandlerRegistrar& registrar);

std::vector<MenuItem> convert_all(std::vector<MenuEntry> entries,
                                  const MenuHandlerRegistrar& registrar) {
  std::vector<MenuItem> out;
  out.reserve(entries.size());
  for (MenuEntry& entry : entries) out.push_back(convert_entry(std::move(entry), registrar));
  return out;
}

MenuItem convert_entry(MenuEntry entry, const MenuHandlerRegistrar& registrar) {
  // The separator flag is tested first, so it wins over children, and children win over a handler:
  // a submenu takes just the label, the entries and the slot from its entry.
  if (entry.separator) return MenuItem{qor_core::menu::Separator{}};
  if (entry.children) {
    qor_core::menu::Submenu submenu;
    submenu.label = entry.label.read();
    submenu.entries = convert_all(std::move(*entry.children), registrar);
    if (entry.menu_slot != MenuBarRole::None) submenu.role = entry.menu_slot;
    return MenuItem{std::move(submenu)};
  }
  qor_core::menu::Action action;
  // An entry's own handler wins over its role. With neither, role_command_id gives 0, and add_rows
  // draws such an item as a row without a tap handler.
  action.command =
      entry.handler ? registrar(std::move(entry.handler)) : role_command_id(entry.role);
  action.shortcut = entry.key_shortcut ? std::move(entry.key_shortcut) : role_shortcut(entry.role);
  action.label = entry.label.read();
  if (action.label.empty() && entry.role != MenuRole::None) {
    action.label = qor_localization::tr(role_label_key(entry.role));
  }
  bool enabled = entry.enabled.read();
  // These two roles can come out with command 0; the item is then disabled even when the entry
  // asks for enabled.
  if ((entry.role == MenuRole::NewWindow || entry.role == MenuRole::CheckForUpdates) &&
      action.command == 0) {
    enabled = false;
  }
  action.enabled = enabled;
  // Without a check the field stays unset, which menu_row_text tells apart from false.
  if (entry.check) action.checked = entry.check->read();
  action.element_id = std::move(entry.id);
  action.icon = item_icon(std::move(entry.icon));
  if (entry.role != MenuRole::None) action.role = entry.role;
  return MenuItem{std::move(action)};
}

}  // namespace

CommandId role_command_id(MenuRole role) {
  switch (role) {
    case MenuRole::Cut:
    case MenuRole::Copy:
    case MenuRole::Paste:
    case MenuRole::SelectAll:
      // The role's number is the argument, so renumbering MenuRole changes which command is asked
      // for.
      return qor_core::standard_command_id(static_cast<std::uint8_t>(role));
    case MenuRole::Undo:
      return qor_core::undo_redo_command_id(false);
    case MenuRole::Redo:
      return qor_core::undo_redo_command_id(true);
    case MenuRole::About:
      return qor_core::standard_command_ids().about;
    case MenuRole::Preferences:
      return qor_core::standard_command_ids().preferences;
    case MenuRole::NewWindow:
      return qor_core::standard_command_ids().new_window;
    case MenuRole::CheckForUpdates:
      return qor_core::standard_command_ids().check_for_updates;
    default:
      return 0;
  }
}

std::optional<qor_core::MenuShortcut> role_shortcut(MenuRole role) {
  const auto index = static_cast<std::size_t>(role);
  // The role's number is the table index: 9 gives ',', while 6 finds 0 and 15 is past the end, so
  // both give no shortcut.
  if (index >= kRoleShortcutKeys.size() || kRoleShortcutKeys[index] == 0) return std::nullopt;
  qor_core::MenuShortcut shortcut;
  shortcut.key = std::string(1, kRoleShortcutKeys[index]);
  shortcut.primary = true;
  shortcut.shift = role == MenuRole::Redo;
  return shortcut;
}

std::string_view role_label_key(MenuRole role) { return qor_core::menu_role_label_key(role); }

std::vector<MenuItem> convert_menu_entries(std::vector<MenuEntry> entries,
                                           const MenuHandlerRegistrar& registrar) {
  return convert_all(std::move(entries), registrar);
}

std::vector<MenuItem> convert_menu_entries(std::vector<MenuEntry> entries) {
  return convert_all(std::move(entries), MenuHandlerRegistrar(&qor_core::register_menu_handler));
}

std::vector<MenuItem> convert_menu_entries_scoped(std::vector<MenuEntry> entries) {
  return convert_all(std::move(entries),
                     MenuHandlerRegistrar(&qor_core::register_scoped_menu_handler));
}

}  // namespace qor_pieces
