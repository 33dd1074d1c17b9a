#pragma once
// The thread's toolbar record: item states, declarations and the rebuild flags.

#include "qor/borrow_cell.hpp"
#include "qor_core/toolbar_records.hpp"

namespace qor_core {

qor::BorrowCell<ToolbarModel>& toolbar_model();
// The record when it exists, else nullptr; never creates.
qor::BorrowCell<ToolbarModel>* peek_toolbar_model() noexcept;
// Focuses the search item a rebuild has just given the bar of the window waiting for it.
void focus_pending_toolbar_search();

}  // namespace qor_core
