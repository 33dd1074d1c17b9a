/*
 * Gives each thread its own InputRecords through a thread-local slot and returns a reference into
 * it.
 */
#include "input/input_records.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {
thread_local constinit qor::ThreadSlot<InputRecords> t_input_records{"input records"};
}  // namespace

InputRecords& input_records() { return t_input_records.get(); }

}  // namespace qor_toolkit_gtk
