/*
 * Keeps one StructureRecords per thread, handed out either through access that builds it when
 * needed or through a peek that may return null.
 */
#include "structure/structure_records.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {
thread_local constinit qor::ThreadSlot<StructureRecords> t_structure_records{"structure records"};
}  // namespace

StructureRecords& structure_records() { return t_structure_records.get(); }

StructureRecords* structure_records_if_live() noexcept { return t_structure_records.peek(); }

}  // namespace qor_toolkit_gtk
