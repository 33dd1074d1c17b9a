#pragma once
// The thread's command records: the one command-id counter shared by menu, toolbar and named
// registrations, the menu handlers, the installed menu bar and the standard command ids.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/toolbar_items.hpp"
#include "qor_reactive/keys.hpp"

namespace qor_core {

using MenuHandler = qor::SharedFn<void()>;

// The ids the framework's standard commands were registered under; 0: none.
struct StandardCommandIds {
  CommandId preferences = 0;
  CommandId about = 0;
  CommandId new_window = 0;
  CommandId check_for_updates = 0;
  std::array<CommandId, 4> edit{};  // cut, copy, paste, select all
  CommandId undo = 0;
  CommandId redo = 0;
};

struct CommandRegistry {
  CommandId next_command = 1;
  std::unordered_map<CommandId, MenuHandler> handlers;
  std::vector<MenuItem> installed_menus;
  std::vector<CommandId> installed_ids;
  std::vector<std::pair<std::string, CommandId>> named;  // registration order
  StandardCommandIds standard;
  qor::SharedFn<void(std::uint8_t)> standard_handler;  // cut 0, copy 1, paste 2, select all 3
  qor::SharedFn<void(bool)> undo_redo_handler;         // true: redo
  // Whether the installed history has a step to take (true: redo); none: not known, taken as yes.
  qor::SharedFn<bool(bool)> undo_redo_available;
  // Owns the effect that shows the history in the Edit menu.
  std::optional<qor_reactive::OwnerKey> undo_state_owner;
  std::vector<MenuItem> launcher_entries;
  std::vector<std::pair<std::string, std::string>> launcher_shortcuts;  // (target, label)
  bool launcher_published = false;
};

}  // namespace qor_core
