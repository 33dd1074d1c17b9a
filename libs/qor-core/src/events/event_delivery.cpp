// Delivery of one queued event to the handlers of its node.
#include <utility>
#include <vector>

#include "events/event_target.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/batch.hpp"

namespace qor_core {
namespace {

// The handlers an event reaches, nearest first, taken in one short use of the tree so that they
// run with the tree free.
std::vector<NodeHandler> handlers_for(std::uint64_t node, const TreeEvent& event) {
  return with_tree([&](Tree& tree) {
    NodeId target = event_target(tree, node);
    if (std::optional<GestureKind> gesture = bubbling_gesture(event)) {
      if (std::optional<NodeId> listener = TreeHandlers(tree).listener_for(target, *gesture)) {
        target = *listener;
      }
    }
    std::vector<NodeHandler> handlers = TreeHandlers(tree).handlers(target);
    if (event.get_if<TreeEvent::KeyPressed>() != nullptr ||
        event.get_if<TreeEvent::FocusChanged>() != nullptr) {
      for (NodeId ancestor : TreeStructure(tree).ancestors(target)) {
        std::vector<NodeHandler> more = TreeHandlers(tree).handlers(ancestor);
        handlers.insert(handlers.end(), std::make_move_iterator(more.begin()),
                        std::make_move_iterator(more.end()));
      }
    }
    return handlers;
  });
}

}  // namespace

std::optional<GestureKind> bubbling_gesture(const TreeEvent& event) noexcept {
  switch (event.kind()) {
    case EventKind::Tapped:
      return GestureKind::Tap;
    case EventKind::LongPressed:
      return GestureKind::LongPress;
    case EventKind::Dragged:
      return GestureKind::Drag;
    case EventKind::Pinched:
      return GestureKind::Pinch;
    case EventKind::Panned:
      return GestureKind::Pan;
    case EventKind::Hovered:
      return GestureKind::Hover;
    default:
      return std::nullopt;
  }
}

void deliver_event(std::uint64_t node, const TreeEvent& event) {
  // The list is this delivery's own copy: handlers added or removed meanwhile do not change it,
  // and each handler stays alive until the delivery ends.
  std::vector<NodeHandler> handlers = handlers_for(node, event);
  if (handlers.empty()) return;
  qor_reactive::batch([&] {
    for (const NodeHandler& handler : handlers) (*handler)(event);
  });
}

}  // namespace qor_core
