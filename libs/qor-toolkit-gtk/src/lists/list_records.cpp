/*
 * Hands callers on one thread the same ListRecords.
 */
#include "lists/list_records.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {
// constinit makes the build fail if the slot ever needs run-time initialization.
thread_local constinit qor::ThreadSlot<ListRecords> t_list_records{"list records"};
}  // namespace

ListRecords& list_records() { return t_list_records.get(); }

}  // namespace qor_toolkit_gtk
