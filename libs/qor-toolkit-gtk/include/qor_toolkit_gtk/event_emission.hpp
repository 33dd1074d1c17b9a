#pragma once

// The one road from GTK handlers back to the element tree: emit_event hands one event to the
// sink the host installed with GtkBackend::set_event_sink. Main thread.

#include <cstdint>

#include "qor/function.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_toolkit_gtk {

// Takes the target node (64-bit form; all ones addresses the application root) and the event.
using EventSink = qor::SharedFn<void(std::uint64_t node, qor_core::TreeEvent event)>;

// Delivers one event to the installed sink; without a sink the event is dropped. No borrow is
// held while the sink runs, so the sink may install another sink or emit further events; a sink
// replaced during its own call finishes that call and is released after it.
void emit_event(std::uint64_t node, qor_core::TreeEvent event);

}  // namespace qor_toolkit_gtk
