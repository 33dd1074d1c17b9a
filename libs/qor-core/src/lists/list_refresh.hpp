#pragma once
// The native list told of a change whose place is known: a plain list hears the change itself
// and keeps the rows it does not touch; a sectioned list mends its section table and reloads.

#include <cstddef>

#include "qor_core/node_id.hpp"

namespace qor_core {

class Tree;

// The source's rows [at, at + removed) were replaced by `added` rows.
void refresh_list_rows(Tree& tree, NodeId node, std::size_t at, std::size_t removed,
                       std::size_t added);

}  // namespace qor_core
