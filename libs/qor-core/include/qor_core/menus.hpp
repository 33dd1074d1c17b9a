#pragma once
// The application's menu bar: the framework's standard menus merged with the application's in a
// fixed order, the standard commands filled in, and handlers kept in step with what is
// installed. Main thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qor_core/menu_item.hpp"

namespace qor_core {

// The key of the role's standard label in the framework's catalog; empty for none.
std::string_view menu_role_label_key(MenuRole role) noexcept;
// Equal after removing every "&", trimming white space and lower-casing.
bool labels_match(std::string_view a, std::string_view b);
// The framework's menu for a role, titled and its items labelled from the framework catalog;
// none for other roles.
std::optional<MenuItem> standard_menu(bool include_help_items, MenuBarRole role);
// The ordered menu bar: File, Edit, View, the application's other menus, the trailing menus of
// the layout (0: Window, Help; 1: Help; 2: role 3, Help; 3: Help), then unused role menus.
std::vector<MenuItem> menu_for_popover_bar(std::uint8_t layout, std::vector<MenuItem> menus);
// Adds the standard commands, and hands the bar to the tree when it changed or the language did,
// the standard items without a label of their own labelled from the framework's catalog.
void install_menus(std::vector<MenuItem> menus);
void menu_model_snapshot();
std::vector<MenuItem> installed_menus();

}  // namespace qor_core
