// The tree access of pieces: one with_tree use per call.
#include "qor_core/piece_tree_access.hpp"

#include <memory>
#include <utility>

#include "qor_core/backend.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/tree_windows.hpp"
#include "qor_reactive/posting.hpp"

namespace qor_core {

// Any support level other than Unsupported counts as supported.
bool capability_supported(Cap capability) {
  return with_tree([&](Tree& tree) { return tree.backend().capability_support(capability); }) !=
         SupportLevel::Unsupported;
}
void set_node_selected_state(NodeId node, SelectedState selected) {
  // Only the selection is filled in; the other fields keep their defaults.
  AccessibilityInfo partial;
  partial.selected = selected;
  with_tree([&](Tree& tree) { TreeAccessibility(tree).set_accessibility(node, partial); });
}
void set_node_context_menu(NodeId node, qor::UniqueFunction<std::vector<MenuItem>()> build) {
  // The build function is move-only, so it sits behind a shared pointer to make the wrapper
  // copyable; all copies run the same function. The two numbers passed in are ignored, and the
  // items are built anew on each call.
  auto builder = qor::share_fn<std::vector<MenuItem>(double, double)>(
      [shared = std::make_shared<qor::UniqueFunction<std::vector<MenuItem>()>>(std::move(build))](
          double, double) { return (*shared)(); });
  with_tree([&](Tree& tree) { TreeHandlers(tree).context_menu_fn(node, std::move(builder)); });
}

// The update, the layout request and the commit share one tree use, so the new props are in place
// when the layout is committed.
void update_props_and_relayout(NodeId node, qor::AnyRef update) {
  with_tree([&](Tree& tree) {
    TreeNodeProps(tree).update_props(node, update, false);
    TreeLayout layout(tree);
    layout.request_layout();
    layout.commit_layout();
  });
}
void detach_and_relayout(NodeId node) {
  with_tree([&](Tree& tree) {
    TreeStructure(tree).detach(node);
    TreeLayout layout(tree);
    layout.request_layout();
    layout.commit_layout();
  });
}
// Unlike detach_and_relayout, this only requests the layout and leaves the commit to a later step.
void detach_and_request_layout(NodeId node) {
  with_tree([&](Tree& tree) {
    TreeStructure(tree).detach(node);
    TreeLayout(tree).request_layout();
  });
}
void relayout() {
  with_tree([](Tree& tree) {
    TreeLayout layout(tree);
    layout.request_layout();
    layout.commit_layout();
  });
}
void remeasure_and_relayout(NodeId node) {
  with_tree([&](Tree& tree) {
    TreeLayout layout(tree);
    // The node is marked before the commit, so that the pass measures it again.
    layout.mark_needs_layout(node);
    layout.request_layout();
    layout.commit_layout();
  });
}
// A first child at y 12 with height 30 gives 42. Without a child, or before it has a frame, the
// answer is 0.
double first_child_bottom(NodeId node) {
  return with_tree([&](Tree& tree) {
    const std::optional<NodeId> child = TreeStructure(tree).first_child(node);
    if (!child) return 0.0;
    const std::optional<Rect> frame = TreeLayout(tree).frame(*child);
    return frame ? frame->y + frame->height : 0.0;
  });
}
void set_window_content_size(NodeId window, double width, double height) {
  with_tree([&](Tree& tree) {
    TreeWindows(tree).set_default_size(window, width, height);
    TreeLayout layout(tree);
    layout.request_layout();
    layout.commit_layout();
  });
}

void set_window_title(NodeId window, std::string_view title) {
  with_tree([&](Tree& tree) {
    const std::optional<GRef<GObject>> handle = TreeStructure(tree).native_handle(window);
    // Both checks are needed: the optional may be empty, and a handle that is present may still be
    // null. In either case the title is dropped.
    if (handle && *handle) tree.backend().set_window_title(handle->get(), title);
  });
}

void clear_children(NodeId node) {
  if (!with_tree([&](Tree& tree) { return TreeStructure(tree).contains(node); })) return;
  // Each step is its own tree use, so work queued by one detach can run before the next. That work
  // may change the children, so the count and the first child are read again every round.
  while (with_tree([&](Tree& tree) { return TreeStructure(tree).child_count(node); }) > 0) {
    const std::optional<NodeId> child =
        with_tree([&](Tree& tree) { return TreeStructure(tree).first_child(node); });
    if (!child) return;
    with_tree([&](Tree& tree) { TreeStructure(tree).detach(*child); });
  }
}

bool apply_destructive_style(NodeId node, bool destructive) {
  return with_tree([&](Tree& tree) {
    const std::optional<GRef<GObject>> handle = TreeStructure(tree).native_handle(node);
    // Without a native handle the backend is not asked and the answer is false.
    return handle && *handle && tree.backend().apply_destructive_style(handle->get(), destructive);
  });
}

void post_scroll_to(NodeId node, ScrollTarget target) {
  // The scroll runs later from the main loop, not inside this call. The task owns the target but
  // holds the node only by id, so it does not keep the node alive.
  qor_reactive::post_main_task([node, target = std::move(target)]() mutable {
    with_tree([&](Tree& tree) { TreeNodeProps(tree).scroll_to(node, target, true); });
  });
}

}  // namespace qor_core
