/*
 * Hands out the calling thread's canvas records from one thread-local slot: canvas_records()
 * through get(), canvas_records_if_live() through peek(), as a pointer.
 */
#include "vector/canvas_records.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {
thread_local constinit qor::ThreadSlot<CanvasRecords> t_canvas_records{"canvas records"};
}  // namespace

CanvasRecords& canvas_records() { return t_canvas_records.get(); }

CanvasRecords* canvas_records_if_live() noexcept { return t_canvas_records.peek(); }

}  // namespace qor_toolkit_gtk
