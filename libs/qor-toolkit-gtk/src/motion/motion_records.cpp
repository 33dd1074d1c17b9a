/*
 * Keeps the motion records in a thread-local slot, so each thread reaches its own.
 */
#include "motion/motion_records.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {
thread_local constinit qor::ThreadSlot<MotionRecords> t_motion_records{"motion records"};
}  // namespace

MotionRecords& motion_records() { return t_motion_records.get(); }

}  // namespace qor_toolkit_gtk
