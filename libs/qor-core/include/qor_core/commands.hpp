#pragma once
// Command ids and their handlers: one counter for menu, toolbar and named registrations, the
// menu handler table, activation, named commands and the standard edit, undo and redo commands.
// Main thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/command_records.hpp"

namespace qor_core {

// Takes the next id of the thread's one counter: 1 first, never 0 (the counter skips it when it
// wraps).
CommandId next_command_id();

// Stores `handler` under a new id, replacing any handler already stored under it.
CommandId register_menu_handler(MenuHandler handler);
// Also removes the handler when the current reactive owner is disposed; with no live owner it
// registers nothing and answers 0.
CommandId register_scoped_menu_handler(MenuHandler handler);
std::optional<MenuHandler> menu_handler(CommandId id);
void remove_menu_handler(CommandId id);
void remove_menu_handlers(const std::vector<CommandId>& ids);

// Resolves the id through the toolbar's stable ids and runs its handler inside one reactive
// batch; an id without a handler is a WARN at "qor_core::menu".
void menu_activate(CommandId command);

// The id of the command that opens `name` as a URL; one registration per name.
CommandId named_command_id(std::string_view name);

// The application's handler of the standard edit commands (cut 0, copy 1, paste 2, select all
// 3) and of undo and redo (true: redo); none: the commands do nothing.
void set_standard_command_handler(qor::SharedFn<void(std::uint8_t)> handler);
void set_undo_redo_handler(qor::SharedFn<void(bool)> handler);
// The cached command id of a standard edit command, registered on first use.
CommandId standard_command_id(std::uint8_t command);
CommandId undo_redo_command_id(bool redo);
// Runs the installed undo/redo handler inside a batch, after ending every pending edit, so the
// typing not yet committed becomes its own step and is what undo takes back first; false without
// a handler.
bool invoke_undo_redo(bool redo);
// The command the Undo key (redo: the Redo key) runs in the main window when the installed menus
// carry no such item to bind it: the Undo (Redo) command while a history is installed and has a
// step to take. None otherwise, and the key goes on to the focused widget (a text field's own
// undo), as it does past a disabled Undo item.
std::optional<CommandId> undo_key_command(bool redo);
// An input with typing not yet committed (a text field bound to a model field) registers how to
// end that edit; the answer removes it again. Closers run before undo and redo.
CommandId add_pending_edit_closer(qor::SharedFn<void()> closer);
void remove_pending_edit_closer(CommandId id);
// Ends every pending edit now.
void close_pending_edits();
// Runs the standard-command handler inside a batch; false without one.
bool invoke_standard_command(std::uint8_t command);

}  // namespace qor_core
