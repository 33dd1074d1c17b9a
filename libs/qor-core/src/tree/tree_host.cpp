// Host operations that hand a node's widget to the backend, the operations with fixed answers,
// and the neutral answers of operations whose modules are not wired yet (each marked by the
// operation's name). Operations the tree adds nothing to are the backend's own (Tree::backend).
#include <utility>
#include <vector>

#include "qor_core/tree_captures.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_menus.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_platform.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/tree_windows.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

GObject* widget_of(const TreeData& data, NodeId node) {
  const Node* n = data.node(node);
  return n != nullptr ? n->widget.get() : nullptr;
}

// The widgets nearest below `node` (which has none), each with its own reference; a subtree
// hidden on its own stays hidden, so it is left out.
void collect_top_widgets(const TreeData& data, NodeId node, std::vector<GRef<GObject>>& into) {
  const Node* n = data.node(node);
  if (n == nullptr) return;
  for (NodeId child : n->children) {
    const Node* c = data.node(child);
    if (c == nullptr || c->hidden) continue;
    if (c->widget) {
      into.push_back(c->widget);
    } else {
      collect_top_widgets(data, child, into);
    }
  }
}

// The node's widget with its own reference, held across the backend call.
GRef<GObject> widget_ref(const TreeData& data, NodeId node) {
  const Node* n = data.node(node);
  return n != nullptr ? n->widget : GRef<GObject>();
}

}  // namespace

// A node's widget to the backend.

void TreeWindows::close_window(NodeId node) {
  if (GObject* widget = widget_of(*data_, node)) data_->backend->close_dialog(widget);
}
void TreeWindows::present_window(NodeId node) {
  if (GObject* widget = widget_of(*data_, node)) data_->backend->present_dialog(widget);
}
void TreeWindows::set_window_state(NodeId node, const WindowCommand& request) {
  if (GObject* widget = widget_of(*data_, node))
    data_->backend->apply_window_command(widget, request);
}
void TreeLayout::set_visible(NodeId node, bool visible) {
  Node* n = data_->node(node);
  if (n == nullptr) return;
  n->hidden = !visible;
  if (n->widget) {
    const GRef<GObject> widget = n->widget;
    data_->backend->set_visible(widget.get(), visible);
    return;
  }
  // A node without a widget (a layout node) shows through the widgets at the top of its
  // subtree; under a pass-through parent it also stops taking room, so the parent lays out again.
  // Its element ids go with it: automation must not find, type into or tap what is not shown.
  std::vector<GRef<GObject>> tops;
  collect_top_widgets(*data_, node, tops);
  data_->mark_chain(n->parent);
  if (visible) {
    data_->restore_element_ids(node);
  } else {
    data_->park_element_ids(node);
  }
  for (const GRef<GObject>& widget : tops) data_->backend->set_visible(widget.get(), visible);
}
bool TreeLayout::in_hidden_subtree(NodeId node) const {
  for (const Node* n = data_->node(node); n != nullptr; n = data_->node(n->parent)) {
    if (n->hidden) return true;
  }
  return false;
}
void TreeMenus::set_undo_state(const UndoMenuState& state) { data_->undo_menu_state = state; }

// Handlers.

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

// Fixed answers.

bool TreePlatform::native_back() { return false; }
bool TreeNodeProps::transitions_settled() { return true; }
std::optional<std::array<double, 4>> TreeCaptures::capture_insets() { return std::nullopt; }
void TreePlatform::set_launcher_shortcuts(std::vector<MenuItem>) {}
void TreePlatform::note_nav_state(std::string_view) {}
void TreePlatform::run_native_callback(
    std::uint64_t a, std::uint64_t b, std::uint64_t c,
    qor::UniqueFunction<void(GObject*, std::uint64_t, std::uint64_t, std::uint64_t)> callback) {
  // This backend keeps no native handle to lend; the callback is freed on return.
  callback(nullptr, a, b, c);
}

// Capture and platform services.

qor::Expected<CaptureValue> TreeCaptures::request_capture(std::optional<NodeId> window_root,
                                                          std::uint32_t capture) {
  GRef<GObject> widget;
  if (window_root && *window_root != TreeStructure(*data_).root()) {
    const Node* n = data_->node(*window_root);
    if (n == nullptr || !n->widget) return qor::Expected<CaptureValue>::failure("window is gone");
    widget = n->widget;
  }
  return data_->backend->request_capture(widget.get(), capture);
}

void TreeCaptures::decode_image(std::uint64_t request, std::uint64_t handle, Bytes bytes) {
  data_->backend->decode_image(request, handle, std::move(bytes));
}
void TreeCaptures::encode_image(std::uint64_t request, const ImageEncodeRequest& image) {
  data_->backend->encode_image(request, image);
}
std::optional<ImageInfo> TreeCaptures::image_info(std::uint64_t handle) {
  return data_->backend->with_state(handle);
}
qor::Expected<Bytes> TreeCaptures::capture_widget_window() {
  return data_->backend->capture_widget_window();
}
std::vector<std::string> TreePlatform::font_families() {
  return data_->backend->list_font_families();
}
Size TreePlatform::measure_text(const TextRun& run) { return data_->backend->measure_text(run); }
// Only a scroll node's widget reports overshoots.
void TreeHandlers::on_edge_overshot(NodeId node) {
  const Node* n = data_->node(node);
  if (n == nullptr || n->native != NativeKind::Scroll || !n->widget) return;
  const GRef<GObject> widget = n->widget;
  data_->backend->on_edge_overshot(widget.get(), node.bits());
}

bool TreeWindows::set_split_pane_visible(NodeId node, bool first, bool second) {
  const GRef<GObject> widget = widget_ref(*data_, node);
  return widget && data_->backend->set_split_panes_visible(widget.get(), first, second);
}
bool TreeWindows::toggle_split_pane(NodeId node) {
  const GRef<GObject> widget = widget_ref(*data_, node);
  return widget && data_->backend->toggle_split_pane(widget.get());
}
std::optional<Rect> TreeWindows::native_window_frame(NodeId node) {
  const GRef<GObject> widget = widget_ref(*data_, node);
  if (!widget) return std::nullopt;
  return data_->backend->window_screen_frame(widget.get());
}

}  // namespace qor_core
