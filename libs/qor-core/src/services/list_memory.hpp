#pragma once
// The per-thread memory of the list operations, shared by the list callbacks.

#include <cstdint>

#include "qor_core/node_id.hpp"
#include "services/list_state.hpp"

namespace qor_core {

// Dispatches "qor-list-first-visible" when the row at `position` (through `state` when the list
// is sectioned) differs from the one last reported for `node`, and always on the first report.
void note_first_visible(NodeId node, ListState* state, std::uint64_t position);

}  // namespace qor_core
