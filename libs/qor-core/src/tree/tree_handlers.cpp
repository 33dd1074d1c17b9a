// Handlers and events on nodes: their handlers, the nearest listener for a gesture (following the
// links of decorated pieces), the gestures a node enables on the native view it stands for, context
// menus, frame ticks, drag and drop and edge overshoots, handed to the backend with what automation
// needs to find them again.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qor/log.hpp"
#include "qor/text_forms.hpp"
#include "qor_core/tree_handlers.hpp"
#include "tree/menu_item_ids.hpp"
#include "tree/tree_data.hpp"
#include "tree/wrapper_chain.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kHandlersLog = "qor_core::tree";

constexpr std::array<std::string_view, 6> kGestureNames{"Tap",   "LongPress", "Drag",
                                                        "Hover", "Pinch",     "Pan"};

std::string_view gesture_name(GestureKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kGestureNames.size() ? kGestureNames[index] : "?";
}

void warn_tap_on_button(NodeId button, const std::optional<std::string>& id) {
  if (!qor::log_enabled(qor::Level::Warn)) return;
  qor::log(qor::Level::Warn, kHandlersLog,
           "tap gesture attached to native button NodeId({}) (id: {}): use .action(...) instead "
           "of .on_tap(...) or .on_tap_at(...). A separate gesture recognizer can delay pressed "
           "feedback and bypass native keyboard, accessibility, and disabled behavior",
           button.bits(), qor::debug_opt(id));
}

// The parent of a live node, or none at the top or for a stale key.
std::optional<NodeId> parent_of(const TreeData& data, NodeId node) {
  const Node* n = data.node(node);
  if (n == nullptr || n->parent == kNoParent || n->parent == node) return std::nullopt;
  return n->parent;
}

bool listens(const TreeData& data, NodeId node, GestureKind kind) {
  auto found = data.listened_kinds.find(node);
  if (found == data.listened_kinds.end()) return false;
  const std::vector<GestureKind>& kinds = found->second;
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

using MenuBuilder = ContextMenuBuilder;

// The node itself when it is live with a widget, else the first native view of its subtree.
std::optional<NodeId> context_menu_target(const TreeData& data, NodeId node) {
  const Node* n = data.node(node);
  if (n == nullptr) return std::nullopt;
  if (n->widget) return node;
  std::vector<NodeId> views;
  data.collect_native_views(node, views);
  if (views.empty()) return std::nullopt;
  return views.front();
}

void store_context_menu(TreeData& data, NodeId node, NodeId target, const ContextMenu& menu) {
  data.context_menus.insert_or_assign(node, menu);
  if (target != node) data.context_menus.insert_or_assign(target, menu);
}

}  // namespace

void TreeHandlers::add_handler(NodeId node, NodeHandler handler) {
  // A removed node's list is gone for good: a handler added to it would never be released, and a
  // dispatch to the stale key would still reach it.
  if (!data_->nodes.contains(node)) return;
  data_->handlers[node].push_back(std::move(handler));
}

std::vector<NodeHandler> TreeHandlers::handlers(NodeId node) const {
  auto found = data_->handlers.find(node);
  if (found == data_->handlers.end()) return {};
  return found->second;
}

std::optional<NodeId> TreeHandlers::listener_for(NodeId node, GestureKind kind) const {
  const TreeData& data = *data_;
  auto listening = [&](NodeId candidate) { return listens(data, candidate, kind); };
  if (listening(node)) return node;
  NodeId from = node;
  for (auto link = data.links.find(from); link != data.links.end(); link = data.links.find(from)) {
    // Up through the parents until the link's target has been tested.
    NodeId target = link->second;
    NodeId at = from;
    bool reached = false;
    while (std::optional<NodeId> parent = parent_of(data, at)) {
      at = *parent;
      if (listening(at)) return at;
      if (at == target) {
        reached = true;
        break;
      }
    }
    if (!reached) return find_wrapper_ancestor(data, at, listening);
    from = target;
  }
  return find_wrapper_ancestor(data, from, listening);
}

void TreeHandlers::link_nodes(NodeId from, NodeId to) {
  // A link of a removed node would never be dropped.
  if (from == to || !data_->nodes.contains(from)) return;
  data_->links[from] = to;
}

void TreeHandlers::enable_gestures(NodeId node, GestureKind kind) {
  TreeData& data = *data_;
  // Only live nodes are recorded: removal drops a node's entry, and nothing would drop an entry
  // made for a stale key.
  if (!data.nodes.contains(node)) return;
  std::vector<GestureKind>& kinds = data.listened_kinds[node];
  if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  const NativeSearch search = data.search_native_view(node);
  if (search.outcome == NativeSearch::Stale) return;
  if (search.outcome == NativeSearch::Missing) {
    qor::log(qor::Level::Warn, kHandlersLog,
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
  data.backend->enable_gestures(widget.get(), node.bits(), kind);
}

void TreeHandlers::context_menu(NodeId node, std::vector<MenuItem> items) {
  const std::optional<NodeId> target = context_menu_target(*data_, node);
  if (!target) {
    qor::log(qor::Level::Warn, kHandlersLog,
             "context_menu on a subtree with no native view — menu dropped");
    return;
  }
  collect_item_ids(*data_, items);
  store_context_menu(*data_, node, *target, ContextMenu(items));
  const GRef<GObject> widget = data_->live(*target).widget;  // held across the backend call
  data_->backend->attach_context_menu(widget.get(), target->bits(), items);
}

TickGuard TreeHandlers::add_tick_callback(NodeId node,
                                          qor::UniqueFunction<void(const FrameInfo&)> callback) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return {};  // the callback goes unrun
  GRef<GObject> widget = n->widget;
  return data_->backend->add_tick_callback(widget.get(), std::move(callback));
}

bool TreeHandlers::delivers_phase(LifecyclePhase phase) const {
  return phase != LifecyclePhase::WillEnterForeground &&
         phase != LifecyclePhase::DidEnterBackground &&
         phase != LifecyclePhase::DidReceiveMemoryWarning;
}

void TreeHandlers::install_drag_source(NodeId node, DragPayloadProvider provider) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return;  // the provider is released here
  const GRef<GObject> widget = n->widget;
  data_->backend->install_drag_source(widget.get(), std::move(provider));
}

void TreeHandlers::install_drop_target(NodeId node, DropTargetSpec target) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return;  // the types and handlers are released here
  const GRef<GObject> widget = n->widget;
  data_->backend->install_drop_target(widget.get(), std::move(target));
}

void TreeHandlers::context_menu_fn(NodeId node, MenuBuilder builder) {
  const std::optional<NodeId> target = context_menu_target(*data_, node);
  if (!target) {
    qor::log(qor::Level::Warn, kHandlersLog,
             "context_menu_fn on a subtree with no native view — menu dropped");
    return;
  }
  store_context_menu(*data_, node, *target, ContextMenu(builder));
  const GRef<GObject> widget = data_->live(*target).widget;
  data_->backend->attach_context_menu_fn(widget.get(), target->bits(), std::move(builder));
}

MenuBuilder TreeHandlers::context_menu_for(NodeId node) const {
  if (data_->context_menus.empty()) return nullptr;
  NodeId at = node;
  for (;;) {
    const Node* n = data_->node(at);
    if (n == nullptr) return nullptr;
    auto found = data_->context_menus.find(at);
    if (found != data_->context_menus.end()) {
      if (const auto* builder = std::get_if<MenuBuilder>(&found->second)) return *builder;
      return qor::share_fn<std::vector<MenuItem>(double, double)>(
          [items = std::get<std::vector<MenuItem>>(found->second)](double, double) {
            return items;
          });
    }
    if (n->parent == kNoParent || n->parent == at) return nullptr;
    at = n->parent;
  }
}

// Only a scroll node's widget reports overshoots.
void TreeHandlers::on_edge_overshot(NodeId node) {
  const Node* n = data_->node(node);
  if (n == nullptr || n->native != NativeKind::Scroll || !n->widget) return;
  const GRef<GObject> widget = n->widget;
  data_->backend->on_edge_overshot(widget.get(), node.bits());
}

}  // namespace qor_core
