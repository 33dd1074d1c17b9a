#pragma once
// How a piece reacts to events on its node: the handler is bound to the reactive owner current
// when it is added, runs inside that owner, and does nothing once that owner is disposed.

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_core {

// Adds `handler` to the node's handlers, bound to the current owner (a handler added outside any
// owner never runs). Each call gets its own copy of the event. Panics like with_tree when the
// tree is in use or not installed.
void add_node_handler(NodeId node, qor::UniqueFunction<void(const TreeEvent&)> handler);

}  // namespace qor_core
