// Acting on the native view a chain of wrapper nodes stands for: focus, focus order, gestures,
// window drag regions; and scrolling to an edge, an offset or a node.
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "qor/log.hpp"
#include "qor/text_forms.hpp"
#include "qor_core/layout_settings.hpp"
#include "qor_core/scroll_target.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_node_props.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kFocusLog = "qor_core::tree";

// Indexed by the numeric value of GestureKind, so the order here has to follow the enum's.
constexpr std::array<std::string_view, 6> kGestureNames{"Tap",   "LongPress", "Drag",
                                                        "Hover", "Pinch",     "Pan"};

// A value past the table reads as "?" instead of indexing out of bounds: with six names, 5 gives
// "Pan" and 6 gives "?".
std::string_view gesture_name(GestureKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kGestureNames.size() ? kGestureNames[index] : "?";
}

// Only warns; the caller still goes on to install the gesture. The level is checked first so that
// the id is not formatted for a message nobody sees.
void warn_tap_on_button(NodeId button, const std::optional<std::string>& id) {
  if (!qor::log_enabled(qor::Level::Warn)) return;
  qor::log(qor::Level::Warn, kFocusLog,
           "tap gesture attached to native button NodeId({}) (id: {}): use .action(...) instead "
           "of .on_tap(...) or .on_tap_at(...). A separate gesture recognizer can delay pressed "
           "feedback and bypass native keyboard, accessibility, and disabled behavior",
           button.bits(), qor::debug_opt(id));
}

}  // namespace

// Walks down from `from` through only children until a node has a widget. A node with no children
// or several ends the walk as Missing, since no single view stands for it. Stale means a key on
// the way, `from` or a child, is no longer live. At most 16 nodes are tested, `from` included, so
// a view 15 links down is found and one 16 links down is Missing.
NativeSearch TreeData::search_native_view(NodeId from) const {
  constexpr int kMaxTested = 16;
  NodeId at = from;
  for (int tested = 0; tested < kMaxTested; ++tested) {
    const Node* n = node(at);
    if (n == nullptr) return {NativeSearch::Stale, {}};
    if (n->widget) return {NativeSearch::Found, at};
    if (n->children.size() != 1) return {NativeSearch::Missing, {}};
    at = n->children.front();
  }
  return {NativeSearch::Missing, {}};
}

void TreeHandlers::enable_gestures(NodeId node, GestureKind kind) {
  TreeData& data = *data_;
  // Only live nodes are recorded: removal drops a node's entry, and nothing would drop an entry
  // made for a stale key.
  if (!data.nodes.contains(node)) return;
  std::vector<GestureKind>& kinds = data.listened_kinds[node];
  // Recorded under the node asked for, not the view found below, and before the search, so
  // listener_for finds the kind even when no native view exists. A repeated call adds no second
  // entry but still reaches the backend.
  if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  const NativeSearch search = data.search_native_view(node);
  if (search.outcome == NativeSearch::Stale) return;
  if (search.outcome == NativeSearch::Missing) {
    qor::log(qor::Level::Warn, kFocusLog,
             "enable_gesture({}) found no native view under the target node — the gesture will "
             "not fire natively (attach it to a piece with a native handle)",
             gesture_name(kind));
    return;
  }
  const Node& view = data.live(search.view);
  if (kind == GestureKind::Tap && view.native == NativeKind::Button) {
    warn_tap_on_button(search.view, view.element_id);
  }
  const GRef<GObject> widget = view.widget;
  // The widget is the view's, but the id is that of the node asked for, which is where the kind
  // was recorded.
  data.backend->enable_gestures(widget.get(), node.bits(), kind);
}

// Without a native view this does nothing and logs nothing, whether the node is stale or just has
// no view.
void TreeAccessibility::focus(NodeId node, bool take) {
  const NativeSearch search = data_->search_native_view(node);
  if (search.outcome != NativeSearch::Found) return;
  const GRef<GObject> widget = data_->live(search.view).widget;
  data_->backend->set_focus(widget.get(), node.bits(), take);
}

void TreeAccessibility::set_focusable(NodeId node, bool focusable) {
  const NativeSearch search = data_->search_native_view(node);
  // A stale node is passed over quietly; only a live chain without a view is worth a warning.
  if (search.outcome == NativeSearch::Stale) return;
  if (search.outcome == NativeSearch::Missing) {
    qor::log(qor::Level::Warn, kFocusLog,
             "set_focusable found no native view under the target node — the piece will not "
             "join the focus order");
    return;
  }
  const GRef<GObject> widget = data_->live(search.view).widget;
  data_->backend->set_focusable(widget.get(), node.bits(), focusable);
}

void TreeNodeProps::window_drag_region(NodeId node, bool region) {
  const NativeSearch search = data_->search_native_view(node);
  if (search.outcome != NativeSearch::Found) {
    qor::log(qor::Level::Warn, kFocusLog,
             "window_drag_region found no native view under the target node; give the region a "
             "piece with a native view (a background, a row)");
    return;
  }
  const GRef<GObject> widget = data_->live(search.view).widget;
  data_->backend->set_window_drag_region(widget.get(), region);
}

// Climbs from the node's parent to the nearest scroll node, turning the frame into that scroll's
// content coordinates on the way. With the node at y 10 inside a native box at y 200, the scroll
// is asked to show y 210. The scroll's own frame is not added, and scrolls further out are not
// moved.
bool TreeNodeProps::scroll_reveal(NodeId node, bool animate) {
  TreeData& data = *data_;
  const Node* n = data.node(node);
  if (n == nullptr || !n->frame) return false;
  Rect rect = *n->frame;
  NodeId at = node;
  for (;;) {
    const Node* current = data.node(at);
    // The top of a tree has no parent or is its own; without the second test the climb would never
    // end there. `current` is never null, as each node was looked up before becoming `at`.
    if (current->parent == kNoParent || current->parent == at) return false;
    at = current->parent;
    const Node* ancestor = data.node(at);
    if (ancestor == nullptr) return false;
    if (ancestor->native == NativeKind::Scroll) {
      if (!ancestor->widget) return false;
      const GRef<GObject> widget = ancestor->widget;
      data.backend->scroll_to(widget.get(), rect.x, rect.y, rect.width, rect.height,
                              animate && !qor_core::reduce_motion());
      return true;
    }
    // Frames are relative to the nearest native ancestor.
    if (ancestor->widget && ancestor->frame) {
      rect.x += ancestor->frame->x;
      rect.y += ancestor->frame->y;
    }
  }
}

bool TreeNodeProps::scroll_to(NodeId node, const ScrollTarget& target, bool animate) {
  // For an element, `node` plays no part: the scroll that moves is the nearest one above the
  // element found.
  if (const auto* element = std::get_if<ScrollTarget::Element>(&target.choice)) {
    const std::optional<NodeId> found = TreeElementIds(*data_).find_by_element_id(element->id);
    return found && scroll_reveal(*found, animate);
  }
  const Node* n = data_->node(node);
  if (n == nullptr || n->native != NativeKind::Scroll || !n->widget) return false;
  const Size viewport = n->frame ? Size{n->frame->width, n->frame->height} : Size{};
  const Size content = n->content_size.value_or(viewport);
  // The choices not handled below keep this 1 by 1 rectangle at the content's origin.
  Rect rect{0, 0, 1, 1};
  if (std::holds_alternative<ScrollTarget::Bottom>(target.choice)) {
    // A strip one unit high at the end of the content: height 900 gives y 899. Content shorter
    // than one unit gives 0, not a negative position.
    rect.y = std::max(content.height - 1, 0.0);
  } else if (std::holds_alternative<ScrollTarget::Trailing>(target.choice)) {
    rect.x = std::max(content.width - 1, 0.0);
  } else if (const auto* offset = std::get_if<ScrollTarget::Offset>(&target.choice)) {
    // As large as the viewport, so that showing all of it brings the offset to the viewport's
    // corner. The offset is not clamped to the content here.
    rect = Rect{offset->x, offset->y, viewport.width, viewport.height};
  }
  const GRef<GObject> widget = n->widget;
  data_->backend->scroll_to(widget.get(), rect.x, rect.y, rect.width, rect.height,
                            animate && !qor_core::reduce_motion());
  // True means the request went to the backend, not that the position changed.
  return true;
}

}  // namespace qor_core
