#pragma once
// The element tree: one per UI thread, reached only through with_tree (tree_access.hpp). It owns
// the records and the backend; its host operations are the subjects' (tree_subject.hpp), each
// kept in its fixed order. A stale key never changes the tree, and queries on it give their
// neutral answer. Declared with names only, so that every subject can reach the records inline.

#include <memory>

// GLib's own declaration of its object type, repeated so this header needs no GLib header.
typedef struct _GObject GObject;

namespace qor_core {

class Backend;
struct TreeData;
template <class T>
class GRef;

class Tree {
 public:
  // A tree whose root (index 1, version 1, kind "qor.container") carries `content` and whose one
  // window has the given size.
  Tree(std::unique_ptr<Backend> backend, GRef<GObject> content, double width, double height);
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // The native toolkit, for the operations the tree adds nothing to.
  Backend& backend() noexcept;

 private:
  friend class TreeSubject;
  friend TreeData& tree_data(Tree& tree) noexcept;
  friend const TreeData& tree_data(const Tree& tree) noexcept;

  std::unique_ptr<TreeData> data_;
};

// The installed tree as the thread's state holds it.
using TreeHost = Tree;

// The records behind `tree`, for the tree's own modules and its tests (tree/tree_data.hpp).
TreeData& tree_data(Tree& tree) noexcept;
const TreeData& tree_data(const Tree& tree) noexcept;

}  // namespace qor_core
