#pragma once
// Loom's commands: the add-item handler shared by the menu, the shortcut and the toolbar, the
// delete of the selection and when it is enabled, the menus and the labels the undo history shows.

#include <string>
#include <string_view>
#include <vector>

#include "model/scene.hpp"
#include "qor_core/command_records.hpp"
#include "qor_pieces/menus/menu_entry.hpp"

namespace qorapp {

// Calls Scene::create_item on its own copy of the Scene.
qor_core::MenuHandler add_item_handler(const model::Scene& scene);
// Deletes the selected item; nothing without a selection.
qor_core::MenuHandler delete_selected_handler(const model::Scene& scene);
// Whether an item is selected, followed: what enables every Delete (menu item and toolbar).
qor_pieces::Source<bool> has_selection(const model::Scene& scene);

// "menu_file" and "menu_edit" with their items, shortcuts and standard commands.
std::vector<qor_pieces::MenuEntry> app_menus(const model::Scene& scene);

// The text the Undo and Redo items show for a step name, in the current language.
std::string undo_label_for(std::string_view step);

}  // namespace qorapp
