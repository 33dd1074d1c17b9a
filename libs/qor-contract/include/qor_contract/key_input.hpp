#pragma once

// The nodes whose focusable widget forwards key presses to the tree. Per thread; main thread.

#include "qor_core/node_id.hpp"

namespace qor_contract {

// Whether the node is in this thread's key-input set.
bool is_key_input_node(qor_core::NodeId node);

// Adds the node to the set, or takes it out.
void set_key_input_node(qor_core::NodeId node, bool member);

}  // namespace qor_contract
