// Windows in the tree: listing window roots with the size layout gives them, sizing and
// dropping them, and capturing a window's image.
#include <algorithm>
#include <utility>

#include "qor_core/tree_captures.hpp"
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

}  // namespace

WindowOpening TreeWindows::open_window(const AppDescription& description, bool transient, Size size) {
  TreeData& data = *data_;
  Node node;
  node.kind = "qor.container";
  node.native = NativeKind::Container;
  node.layout = std::make_shared<const FirstChildLayout>();
  node.owner = qor_reactive::root_owner();
  node.relayout_boundary = true;
  node.needs_measure = true;
  node.needs_place = true;
  const NodeId root = data.nodes.insert(std::move(node));
  WindowShell shell = data.backend->build_window_shell(root.bits(), description, transient);
  switch (shell.form) {
    case WindowOpenForm::Opened: {
      data.live(root).widget = std::move(shell.content);
      data.windows.push_back(WindowRoot{root, size.width, size.height});
      data.needs_layout = true;
      return {WindowOpenForm::Opened, root};
    }
    case WindowOpenForm::Pending:
      if (shell.content) data.live(root).widget = std::move(shell.content);
      return {WindowOpenForm::Pending, root};
    case WindowOpenForm::Failed:
      break;
  }
  (void)data.nodes.remove(root);
  return {};
}

bool TreeWindows::adopt_window_widget(NodeId node, GRef<GObject> widget, double width,
                                      double height) {
  TreeData& data = *data_;
  if (data.node(node) == nullptr) return false;
  GRef<GObject> retained = data.backend->retain_widget(widget.get());
  Node& n = data.live(node);
  const std::uint32_t old_weight = TreeData::native_weight(n);
  n.widget = std::move(retained);
  if (n.parent != kNoParent && n.parent != node) {
    data.shift_native_counts(n.parent, static_cast<std::int64_t>(TreeData::native_weight(n)) -
                                           static_cast<std::int64_t>(old_weight));
  }
  n.needs_measure = true;
  data.windows.push_back(WindowRoot{node, width, height});
  data.needs_layout = true;
  return true;
}

void TreeWindows::discard_window(NodeId root) {
  unlist(*data_, root);
  data_->remove_subtree(root);
  data_->needs_layout = true;
}

Size TreeWindows::set_window_size(NodeId root, double width, double height) {
  TreeData& data = *data_;
  auto window = std::find_if(data.windows.begin(), data.windows.end(),
                             [&](const WindowRoot& w) { return w.root == root; });
  if (window == data.windows.end()) return {width, height};
  if (window->width == width && window->height == height) return {width, height};
  window->width = width;
  window->height = height;
  data.mark_chain(root);
  return {width, height};
}

Size TreeWindows::set_default_size(NodeId root, double width, double height) {
  if (const Node* n = data_->node(root); n != nullptr && n->widget) {
    const GRef<GObject> widget = n->widget;
    data_->backend->set_content_size(widget.get(), width, height);
  }
  return set_window_size(root, width, height);
}

Size TreeWindows::add_window(NodeId root, double width, double height) {
  if (!listed(*data_, root)) {
    data_->windows.push_back(WindowRoot{root, width, height});
    data_->needs_layout = true;
  }
  return {width, height};
}

void TreeWindows::remove_window(NodeId root) { unlist(*data_, root); }

// Automation asks for captures: with no window listed the answer is an error, not a panic.
qor::Expected<Bytes> TreeCaptures::capture_window(NodeId node) {
  TreeData& data = *data_;
  if (!data.windows.empty() && data.windows.front().root == node) {
    return data.backend->capture_window();
  }
  if (const Node* n = data.node(node); n != nullptr && n->widget) {
    const GRef<GObject> widget = n->widget;
    return data.backend->capture_dialog(widget.get());
  }
  return qor::Expected<Bytes>::failure("window is gone");
}

}  // namespace qor_core
