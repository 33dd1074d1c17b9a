#pragma once
// The native list reloaded after a change whose place is known, so that a sectioned list mends
// its section table rather than reading every row again.

#include <cstddef>

#include "qor_core/node_id.hpp"

namespace qor_core {

class Tree;

// As Tree::refresh_list, when the source's rows [at, at + removed) were replaced by `added` rows.
void refresh_list_rows(Tree& tree, NodeId node, std::size_t at, std::size_t removed,
                       std::size_t added);

}  // namespace qor_core
