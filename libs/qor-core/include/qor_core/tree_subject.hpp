#pragma once
// What every subject of the element tree shares. The host operations are grouped by subject, each
// a small class in a header of its own (tree_structure.hpp, tree_lists.hpp, ...), made from the
// tree for the operations at hand: `TreeLists(tree).bind_list(node, source)`. A subject is one
// pointer to the tree's records, taken inline: making one allocates nothing and calls nothing,
// and its operations are plain calls.

#include "qor_core/tree_owner.hpp"

namespace qor_core {

class TreeSubject {
 public:
  explicit TreeSubject(Tree& tree) noexcept : data_(tree.data_.get()) {}
  // For the tree's own modules, which hold the records already.
  explicit TreeSubject(TreeData& data) noexcept : data_(&data) {}

 protected:
  TreeData* data_;
};

}  // namespace qor_core
