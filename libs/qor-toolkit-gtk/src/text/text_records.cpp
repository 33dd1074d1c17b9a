/*
 * Keeps one `TextRecords` per thread and hands out the calling thread's by reference.
 */
#include "text/text_records.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {
thread_local constinit qor::ThreadSlot<TextRecords> t_text_records{"text records"};
}  // namespace

TextRecords& text_records() { return t_text_records.get(); }

}  // namespace qor_toolkit_gtk
