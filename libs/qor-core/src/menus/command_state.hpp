#pragma once
// The thread's menu and command record: the command counter, handlers, standard command ids,
// launcher shortcuts and the installed menu bar.

#include "qor/borrow_cell.hpp"
#include "qor_core/command_records.hpp"
#include "qor_core/undo_menu_state.hpp"

namespace qor_core {

qor::BorrowCell<CommandRegistry>& command_registry();

// Ends every pending edit as an undo step of its own, apart from the changes that follow: the
// edits are closed and the reactive turn ends. Every command runs after it, whichever way it is
// given (a menu, its shortcut, a toolbar control), so typing still open is never lost to, nor
// grouped with, the command's change.
void end_pending_edits_as_step();

// Keeps the state for the Undo and Redo items of every menu bar installed from now on, and sends
// the installed one again with it.
void show_undo_state(const UndoMenuState& state);

}  // namespace qor_core
