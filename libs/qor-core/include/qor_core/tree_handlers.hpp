#pragma once
// Handlers and events: a node's handlers, the listener that takes a gesture, the links between
// nodes, the gestures a node enables, its context menu, drag and drop, frame ticks and the
// lifecycle phases this tree delivers.

#include <optional>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/drag_and_drop.hpp"
#include "qor_core/lifecycle.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_records.hpp"
#include "qor_core/tree_subject.hpp"

namespace qor_core {

class TreeHandlers : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  void add_handler(NodeId node, NodeHandler handler);
  std::vector<NodeHandler> handlers(NodeId node) const;
  std::optional<NodeId> listener_for(NodeId node, GestureKind kind) const;
  void link_nodes(NodeId from, NodeId to);
  void enable_gestures(NodeId node, GestureKind kind);
  void context_menu(NodeId node, std::vector<MenuItem> items);
  TickGuard add_tick_callback(NodeId node, qor::UniqueFunction<void(const FrameInfo&)> callback);
  bool delivers_phase(LifecyclePhase phase) const;
  void install_drag_source(NodeId node, DragPayloadProvider provider);
  void install_drop_target(NodeId node, DropTargetSpec target);
  void context_menu_fn(NodeId node, ContextMenuBuilder builder);
  ContextMenuBuilder context_menu_for(NodeId node) const;
  // Reports a pull past the top edge of a scroll node as its "pullrefresh:begin" event.
  void on_edge_overshot(NodeId node);
};

}  // namespace qor_core
