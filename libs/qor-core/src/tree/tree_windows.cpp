// Windows in the tree: listing window roots with the size layout gives them, sizing, closing,
// presenting and dropping them, their state and screen frame, and the split pane a window shows.
#include <algorithm>
#include <optional>
#include <utility>

#include "qor_core/tree_windows.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/owner.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

bool listed(const TreeData& data, NodeId root) {
  return std::any_of(data.windows.begin(), data.windows.end(),
                     [&](const WindowRoot& window) { return window.root == root; });
}

void unlist(TreeData& data, NodeId root) {
  std::erase_if(data.windows, [&](const WindowRoot& window) { return window.root == root; });
}

// A borrowed pointer, null when the node is gone or has no widget. It takes no reference, unlike
// widget_ref.
GObject* widget_of(const TreeData& data, NodeId node) {
  const Node* n = data.node(node);
  return n != nullptr ? n->widget.get() : nullptr;
}

// The node's widget with its own reference, held across the backend call.
GRef<GObject> widget_ref(const TreeData& data, NodeId node) {
  const Node* n = data.node(node);
  return n != nullptr ? n->widget : GRef<GObject>();
}

}  // namespace

// False when the node has no widget; otherwise the backend's own answer.
bool TreeWindows::set_split_pane_visible(NodeId node, bool first, bool second) {
  const GRef<GObject> widget = widget_ref(*data_, node);
  return widget && data_->backend->set_split_panes_visible(widget.get(), first, second);
}

bool TreeWindows::toggle_split_pane(NodeId node) {
  const GRef<GObject> widget = widget_ref(*data_, node);
  return widget && data_->backend->toggle_split_pane(widget.get());
}

// Makes the root node, lets the backend build the window around it, and keeps the node only if
// that succeeds. An opened window gets its content widget and a place in the window list, a
// pending one keeps its node unlisted, and a failed one leaves no node behind and returns a
// default WindowOpening.
WindowOpening TreeWindows::open_window(const AppDescription& description, bool transient, Size size) {
  TreeData& data = *data_;
  Node node;
  node.kind = "qor.container";
  node.native = NativeKind::Container;
  node.layout = std::make_shared<const FirstChildLayout>();
  node.owner = qor_reactive::root_owner();
  node.relayout_boundary = true;
  // Both flags start set, so the first layout that reaches the root measures and places it.
  node.needs_measure = true;
  node.needs_place = true;
  // Inserted before the shell is built, because the backend is given the root's id.
  const NodeId root = data.nodes.insert(std::move(node));
  WindowShell shell = data.backend->build_window_shell(root.bits(), description, transient);
  switch (shell.form) {
    case WindowOpenForm::Opened: {
      data.live(root).widget = std::move(shell.content);
      data.windows.push_back(WindowRoot{root, size.width, size.height});
      // A window's tree is laid out from its root: no mark reaches it.
      data.needs_layout = true;
      data.marks_complete = false;
      return {WindowOpenForm::Opened, root};
    }
    case WindowOpenForm::Pending:
      // A pending window may bring its content already; if not, the root has no widget yet. No
      // size is listed for it here: adopt_window_widget or add_window does that.
      if (shell.content) data.live(root).widget = std::move(shell.content);
      return {WindowOpenForm::Pending, root};
    case WindowOpenForm::Failed:
      break;
  }
  (void)data.nodes.remove(root);
  return {};
}

// Makes an existing node the root of a window around `widget`, using the reference the backend
// returns from retain_widget. A node that is not in the tree gives false and changes nothing.
bool TreeWindows::adopt_window_widget(NodeId node, GRef<GObject> widget, double width,
                                      double height) {
  TreeData& data = *data_;
  if (data.node(node) == nullptr) return false;
  GRef<GObject> retained = data.backend->retain_widget(widget.get());
  Node& n = data.live(node);
  // Read before the widget changes, since the parent's counts are corrected by the difference
  // between the two weights.
  const std::uint32_t old_weight = TreeData::native_weight(n);
  n.widget = std::move(retained);
  // A node without a parent, or one that is its own parent, has no counts above it to correct.
  if (n.parent != kNoParent && n.parent != node) {
    // Widened to signed before subtracting: a weight falling from 1 to 0 must shift the counts by
    // -1, where unsigned 32-bit arithmetic would wrap to 4294967295.
    data.shift_native_counts(n.parent, static_cast<std::int64_t>(TreeData::native_weight(n)) -
                                           static_cast<std::int64_t>(old_weight));
  }
  n.needs_measure = true;
  data.windows.push_back(WindowRoot{node, width, height});
  data.needs_layout = true;
  data.marks_complete = false;
  return true;
}

// Takes the root off the window list before removing its subtree, so the list does not name a node
// that is already gone.
void TreeWindows::discard_window(NodeId root) {
  unlist(*data_, root);
  data_->remove_subtree(root);
  data_->needs_layout = true;
  data_->marks_complete = false;
}

// Records a new size for a listed window and marks its chain for layout. The requested size is
// returned in every case, also when the root is not listed and nothing was stored.
Size TreeWindows::set_window_size(NodeId root, double width, double height) {
  TreeData& data = *data_;
  auto window = std::find_if(data.windows.begin(), data.windows.end(),
                             [&](const WindowRoot& w) { return w.root == root; });
  if (window == data.windows.end()) return {width, height};
  // An unchanged size marks nothing: 800 by 600 set twice costs one layout, while 800 by 601 marks
  // the chain again.
  if (window->width == width && window->height == height) return {width, height};
  window->width = width;
  window->height = height;
  data.mark_chain(root);
  return {width, height};
}

// Resizes the native content when the node has a widget, then records the same size for the tree's
// layout so that the two agree.
Size TreeWindows::set_default_size(NodeId root, double width, double height) {
  if (const Node* n = data_->node(root); n != nullptr && n->widget) {
    // A reference of its own keeps the widget alive through the backend call, even if the node
    // loses it meanwhile.
    const GRef<GObject> widget = n->widget;
    data_->backend->set_content_size(widget.get(), width, height);
  }
  return set_window_size(root, width, height);
}

// Lists a root at most once. One already listed keeps its recorded size although the requested one
// is returned; set_window_size is the way to change it.
Size TreeWindows::add_window(NodeId root, double width, double height) {
  if (!listed(*data_, root)) {
    data_->windows.push_back(WindowRoot{root, width, height});
    data_->needs_layout = true;
    data_->marks_complete = false;
  }
  return {width, height};
}

// Only takes the root off the list: its node and subtree stay in the tree, unlike with
// discard_window.
void TreeWindows::remove_window(NodeId root) { unlist(*data_, root); }

// A node without a widget is passed over silently, here as in present_window and set_window_state.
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

// Empty when the node has no widget; otherwise whatever frame the backend reports.
std::optional<Rect> TreeWindows::native_window_frame(NodeId node) {
  const GRef<GObject> widget = widget_ref(*data_, node);
  if (!widget) return std::nullopt;
  return data_->backend->window_screen_frame(widget.get());
}

}  // namespace qor_core
