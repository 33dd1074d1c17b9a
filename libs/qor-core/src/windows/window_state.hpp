#pragma once
// The thread's window record: the registered windows and their frame ticks. The window in front
// is the tree's to read (TreeState::front_window); the registry keeps it up to date.

#include "qor/borrow_cell.hpp"
#include "qor_core/window_records.hpp"

namespace qor_core {

struct WindowRegistry {
  WindowRegistryRecords registry;
  WindowTickRegistry ticks;
};

qor::BorrowCell<WindowRegistry>& window_registry();

}  // namespace qor_core
