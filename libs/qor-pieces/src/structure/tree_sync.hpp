#pragma once
// Keeps a native tree view in step with the application: the state pushed right after binding,
// and the effects that push every later change of the rows, the expansion, the selection and the
// revealed row.

#include "structure/tree_shared.hpp"

namespace qor_pieces::detail {

// Untracked: sync, reload, the wanted rows expanded parents first, the selection.
void push_native_state(const SharedTree& tree);
// The structure effect, and the expansion, selection and reveal effects the options ask for.
void start_native_sync(const SharedTree& tree);

}  // namespace qor_pieces::detail
