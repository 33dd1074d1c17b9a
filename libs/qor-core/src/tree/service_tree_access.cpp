// The tree access of the core services and automation.
#include "qor_core/service_tree_access.hpp"

#include <utility>

#include "qor_core/tree_access.hpp"

namespace qor_core {

// Lets code that holds no tree reference query and drive the tree through free functions. Each one
// enters the tree through with_tree or try_with_tree, makes its calls inside the lambda and hands
// back the result, so no Tree reference leaves the access. The row heights and the two appearance
// queries use try_with_tree and answer with a fallback or nothing when the tree cannot be entered;
// the others expect it to be available.
std::vector<std::string> tree_element_ids() {
  return with_tree([](Tree& tree) { return tree.element_ids(); });
}
std::vector<ElementReport> all_node_reports() {
  return with_tree([](Tree& tree) { return tree.all_nodes(); });
}
std::optional<NodeId> find_node_by_element_id(std::string_view id) {
  return with_tree([&](Tree& tree) { return tree.find_by_element_id(id); });
}
std::optional<std::string> node_kind_of(NodeId node) {
  return with_tree([&](Tree& tree) -> std::optional<std::string> {
    // The kind comes back as a view, so it is copied into a string the caller owns before the
    // access ends.
    if (std::optional<std::string_view> kind = tree.kind(node)) return std::string(*kind);
    return std::nullopt;
  });
}
std::optional<NodeSnapshot> node_snapshot_of(NodeId node) {
  return with_tree([&](Tree& tree) { return tree.node_snapshot(node); });
}
std::optional<WidgetInspection> inspect_node(NodeId node) {
  return with_tree([&](Tree& tree) { return tree.inspect_native(node); });
}
std::optional<Rect> main_window_frame() {
  return with_tree([](Tree& tree) { return tree.frame(tree.root()); });
}
ContextMenuBuilder context_menu_of(NodeId node) {
  return with_tree([&](Tree& tree) { return tree.context_menu_for(node); });
}
std::optional<std::array<double, 4>> main_capture_insets() {
  return with_tree([](Tree& tree) { return tree.capture_insets(); });
}
qor::Expected<Bytes> capture_window_of(NodeId node) {
  return with_tree([&](Tree& tree) { return tree.capture_window(node); });
}
qor::Expected<Bytes> capture_main_window_now() {
  return with_tree([](Tree& tree) { return tree.backend().capture_window(); });
}
qor::Expected<CaptureValue> request_window_capture(NodeId root, std::uint32_t capture) {
  return with_tree([&](Tree& tree) { return tree.request_capture(root, capture); });
}
qor::Expected<CaptureValue> request_main_window_capture(std::uint32_t capture) {
  // No root stands for the main window: the capture code then passes the backend a null widget
  // instead of looking a node up.
  return with_tree([&](Tree& tree) { return tree.request_capture(std::nullopt, capture); });
}
bool ui_transitions_settled() {
  return with_tree([](Tree& tree) { return tree.transitions_settled(); });
}
bool scroll_node_into_view(NodeId node) {
  return with_tree([&](Tree& tree) { return tree.scroll_reveal(node, false); });
}
bool scroll_node_to(NodeId node, const ScrollTarget& target) {
  return with_tree([&](Tree& tree) { return tree.scroll_to(node, target, false); });
}
bool go_back_natively() {
  return with_tree([](Tree& tree) { return tree.native_back(); });
}
void focus_node(NodeId node, bool take) {
  with_tree([&](Tree& tree) { tree.focus(node, take); });
}

// Answers 0.0 when the tree cannot be entered, for instance while it is already in use, so a
// caller cannot tell that from a real height of zero.
double list_row_height_now(NodeId list, std::uint64_t item) {
  return try_with_tree([&](Tree& tree) { return tree.list_row_height(list, item); }).value_or(0.0);
}
double tree_row_height_now(NodeId tree_view, std::uint64_t row) {
  return try_with_tree([&](Tree& tree) { return tree.tree_row_height(tree_view, row); })
      .value_or(0.0);
}

NodeId first_window_root() {
  return with_tree([](Tree& tree) { return tree.root(); });
}
void add_window_root(NodeId root) {
  // The window is listed with a size of 0 by 0; set_window_root_size gives it a real one.
  with_tree([&](Tree& tree) { tree.add_window(root, 0.0, 0.0); });
}
Size set_window_root_size(NodeId root, double width, double height) {
  return with_tree([&](Tree& tree) { return tree.set_window_size(root, width, height); });
}
void remove_window_root(NodeId root) {
  // Both steps share one access, so no other tree access can see the window unlisted while its
  // root is still attached.
  with_tree([&](Tree& tree) {
    tree.remove_window(root);
    tree.detach(root);
  });
}

// An empty answer means the tree could not be asked, which differs from a false that the backend
// gave.
std::optional<bool> try_is_dark() {
  return try_with_tree([](Tree& tree) { return tree.backend().is_dark(); });
}
std::optional<bool> try_reduce_motion() {
  return try_with_tree([](Tree& tree) { return tree.backend().prefers_reduced_motion(); });
}

}  // namespace qor_core
