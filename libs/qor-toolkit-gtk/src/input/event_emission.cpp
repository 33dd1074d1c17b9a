/*
 * Passes a node's event to the backend's event sink, or drops it when none is set.
 */
#include "qor_toolkit_gtk/event_emission.hpp"

#include <utility>

#include "backend/backend_state.hpp"

namespace qor_toolkit_gtk {

void emit_event(std::uint64_t node, qor_core::TreeEvent event) {
  // The borrow ends with this statement, before the sink runs.
  EventSink sink = *backend_state().event_sink.borrow();
  if (!sink) return;
  (*sink)(node, std::move(event));
}

}  // namespace qor_toolkit_gtk
