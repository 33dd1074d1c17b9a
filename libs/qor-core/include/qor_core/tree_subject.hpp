#pragma once
// What every subject of the element tree shares. The host operations are grouped by subject, each
// a small class in a header of its own (tree_structure.hpp, tree_lists.hpp, ...), made from the
// tree for the operations at hand: `TreeLists(tree).bind_list(node, source)`. A subject is one
// pointer to the tree's records; making one allocates nothing, and its operations are plain calls.
// The tree (tree_owner.hpp) owns the records and the backend; a subject only needs its
// declaration.

namespace qor_core {

class Tree;
struct TreeData;

// The installed tree as the thread's state holds it.
using TreeHost = Tree;

// The records behind `tree`, for the tree's subjects and its own modules (tree/tree_data.hpp).
TreeData& tree_data(Tree& tree) noexcept;
const TreeData& tree_data(const Tree& tree) noexcept;

class TreeSubject {
 public:
  explicit TreeSubject(Tree& tree) noexcept : data_(&tree_data(tree)) {}
  // For the tree's own modules, which hold the records already.
  explicit TreeSubject(TreeData& data) noexcept : data_(&data) {}

 protected:
  TreeData* data_;
};

}  // namespace qor_core
