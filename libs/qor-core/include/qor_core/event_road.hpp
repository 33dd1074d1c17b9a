#pragma once
// The road of node events: from the native backend (or pieces and automation) into the thread's
// pending-work queue, past the event observer, and from the flush to the handlers of a node.
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/node_id.hpp"
#include "qor_core/pending_work.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_state.hpp"

namespace qor_core {

// The entry of native events (the backend's event sink calls it from signal handlers): list
// events get their row keys (an event whose row cannot be resolved is dropped), then the event is
// dispatched. A panic is contained at the boundary (logged at ERROR, recovery hook run).
void on_native_event(std::uint64_t node, TreeEvent event) noexcept;

// Shows the event to the observer, queues it, and flushes now when the tree is free; otherwise
// the with_tree call holding the tree flushes when it ends.
void dispatch_event(std::uint64_t node, TreeEvent event);

// Installs the observer (none clears it); the previous one is dropped.
void set_event_observer(EventObserver observer);

// Text input as automation types it: text fields and text areas get the text as their props; any
// other node gets the "qor:synthesized-text" named event, queued for the end of this tree use.
void synthesize_text_input(NodeId node, const std::string& text);

// Runs the handlers of the node the event is for, in one reactive batch: gesture events bubble
// to the nearest listener, key and focus events also reach the wrapper ancestors. Panics of
// handlers propagate. Panics when the target is the window root and the tree has none.
void deliver_event(std::uint64_t node, const TreeEvent& event);

// The gesture family a bubbling event looks for; none for the other kinds.
std::optional<GestureKind> bubbling_gesture(const TreeEvent& event) noexcept;

// The pending-work queue; each operation borrows it only for itself.
void push_pending_work(PendingWork item);
void append_pending_work(std::vector<PendingWork> items);
void clear_pending_work();

}  // namespace qor_core
