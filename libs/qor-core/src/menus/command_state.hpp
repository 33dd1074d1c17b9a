#pragma once
// The thread's menu and command record: the command counter, handlers, standard command ids,
// launcher shortcuts and the installed menu bar.

#include "qor/borrow_cell.hpp"
#include "qor_core/command_records.hpp"

namespace qor_core {

qor::BorrowCell<CommandRegistry>& command_registry();

}  // namespace qor_core
