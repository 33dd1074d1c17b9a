#pragma once
// The callbacks a native list is bound with: each answers in visible positions (rows plus the
// headers of a sectioned list) and reaches the source with row indices.

#include <memory>

#include "qor_core/lists.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/view_callbacks.hpp"
#include "services/list_state.hpp"

namespace qor_core {

// `state` is the list's sectioned state, null for a plain list. The tree callbacks use the
// non-panicking tree access: while the tree is in use they do nothing (row heights answer 0),
// except removing a row, which waits until the tree is free.
ListCallbacks build_list_callbacks(NodeId node, SharedListSource source,
                                   std::shared_ptr<ListState> state);

}  // namespace qor_core
