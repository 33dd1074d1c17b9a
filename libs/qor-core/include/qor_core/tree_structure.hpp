/*
 * Declares the operations that place nodes in the element tree and the queries over it. A caller
 * hands the id from create_node to append_child, insert_child or set_children. Instances hold only
 * a raw pointer to records the Tree owns, shared with the other subjects, so none may outlive its
 * Tree.
 */
#pragma once
// The tree's structure: nodes are created, attached, moved and detached here, and the
// structural queries (parent, children, kind, native view, snapshots) answer from the records.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "qor/any_box.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_records.hpp"
#include "qor_core/tree_subject.hpp"
#include "qor_reactive/keys.hpp"

namespace qor_core {

class TreeStructure : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  NodeId create_node(std::string_view kind, qor::AnyRef props, SharedLayout layout,
                     const LayoutHints& hints, bool native, bool boundary,
                     qor_reactive::OwnerKey owner);
  NodeId append_child(NodeId parent, NodeId child);
  bool reparent(NodeId node, NodeId new_parent);
  NodeId insert_child(NodeId parent, NodeId child, std::size_t index);
  void set_children(NodeId parent, std::vector<NodeId> children);
  void detach(NodeId node);
  bool contains(NodeId node) const;
  std::optional<NodeId> native_view_under(NodeId node) const;
  std::vector<NodeId> ancestors(NodeId node) const;
  std::size_t child_count(NodeId node) const;
  std::optional<NodeId> first_child(NodeId node) const;
  std::optional<NodeId> parent(NodeId node) const;
  // The view owns no characters; copy the text to keep it beyond later tree changes.
  std::optional<std::string_view> kind(NodeId node) const;
  std::optional<GRef<GObject>> native_handle(NodeId node) const;
  // Returned by value, so later changes do not reach it. In it, selected 0 is a selection; all
  // ones means none.
  std::optional<NodeSnapshot> node_snapshot(NodeId node) const;
  // Absence has two levels: no record at all, or a record whose unreadable fields are empty.
  std::optional<NativeInspection> inspect_native(NodeId node) const;
  std::vector<ElementReport> all_nodes() const;
  NodeId root() const;
};

}  // namespace qor_core
