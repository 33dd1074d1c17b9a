#pragma once

// The per-thread slot of one subject's records, for the subject's accessor (list_records(),
// structure_records(), ...): the records are built on first use and torn down with the thread's
// state, newest first; access after teardown panics, peek() answers nullptr. Each records type
// names its slot with `kSlotName`.

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {

template <class Records>
inline thread_local constinit qor::ThreadSlot<Records> subject_slot{Records::kSlotName};

}  // namespace qor_toolkit_gtk
