#pragma once
// The thread's frame records: the callbacks the native frame clock runs under an id, and the
// frame registry (timelines, per-node frame requests, the paused state).

#include "qor/borrow_cell.hpp"
#include "qor_core/frames.hpp"

namespace qor_core {

qor::BorrowCell<FrameCallbacks>& frame_callbacks_state();
qor::BorrowCell<FrameRegistry>& frame_registry_state();

}  // namespace qor_core
