#pragma once
// The thread's menu and command record: the command counter, handlers, standard command ids,
// launcher shortcuts and the installed menu bar.

#include "qor/borrow_cell.hpp"
#include "qor_core/command_records.hpp"
#include "qor_core/undo_menu_state.hpp"

namespace qor_core {

qor::BorrowCell<CommandRegistry>& command_registry();

// Keeps the state for the Undo and Redo items of every menu bar installed from now on, and sends
// the installed one again with it.
void show_undo_state(const UndoMenuState& state);

}  // namespace qor_core
