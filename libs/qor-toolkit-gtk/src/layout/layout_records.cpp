/*
 * Gives each thread its own layout records, reached by reference through a single accessor.
 */
#include "layout/layout_records.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {
thread_local constinit qor::ThreadSlot<LayoutRecords> t_layout_records{"layout records"};
}  // namespace

LayoutRecords& layout_records() { return t_layout_records.get(); }

}  // namespace qor_toolkit_gtk
