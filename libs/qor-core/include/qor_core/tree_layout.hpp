#pragma once
// Layout and sizing: the hints a node is laid out with, the marks and passes of layout, the
// root's size, a node's frame and whether it takes part (set_visible).

#include <cstdint>
#include <optional>

#include "qor_core/geometry.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_subject.hpp"

namespace qor_core {

class TreeLayout : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  void set_layout_hints(NodeId node, std::uint64_t packed);
  void copy_layout_flag(NodeId target, NodeId source);
  void animate_frame(NodeId node, Rect target);
  bool mark_needs_layout(NodeId node);
  void request_layout();
  bool invalidate_layout();
  void commit_layout();
  Size set_root_size(double width, double height);
  std::optional<Rect> frame(NodeId node) const;
  void set_visible(NodeId node, bool visible);
  // Whether the node or one of its ancestors was hidden through `set_visible`: it keeps its
  // layout but shows nowhere.
  bool in_hidden_subtree(NodeId node) const;
};

}  // namespace qor_core
