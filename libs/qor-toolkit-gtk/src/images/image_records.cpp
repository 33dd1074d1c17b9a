/*
 * Holds one ImageRecords per thread in a ThreadSlot, reached through get() or, by
 * image_records_if_live(), through peek().
 */
#include "images/image_records.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {
thread_local constinit qor::ThreadSlot<ImageRecords> t_image_records{"image records"};
}  // namespace

ImageRecords& image_records() { return t_image_records.get(); }

ImageRecords* image_records_if_live() noexcept { return t_image_records.peek(); }

}  // namespace qor_toolkit_gtk
