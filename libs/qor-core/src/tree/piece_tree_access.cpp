// The tree access of pieces: one with_tree use per call.
#include "qor_core/piece_tree_access.hpp"

#include <glib-object.h>

#include <cstring>
#include <utility>

#include "qor_core/gobject.hpp"
#include "qor_reactive/posting.hpp"

namespace qor_core {
namespace {

constexpr std::uint8_t kUnsupported = 2;
constexpr std::string_view kDestructiveClass = "destructive-action";

// The toolkit's widget type, once the toolkit has registered it; 0 before.
bool is_toolkit_widget(GObject* object) {
  const GType widget = g_type_from_name("GtkWidget");
  return widget != 0 && g_type_is_a(G_OBJECT_TYPE(object), widget);
}

// Adds `name` to the widget's style classes through its "css-classes" property.
void add_style_class(GObject* widget, std::string_view name) {
  gchar** raw = nullptr;
  g_object_get(widget, "css-classes", &raw, nullptr);
  const GOwned<gchar*> classes(raw);
  std::vector<const gchar*> updated;
  for (gchar** c = raw; c != nullptr && *c != nullptr; ++c) {
    if (name == *c) return;
    updated.push_back(*c);
  }
  const std::string added(name);
  updated.push_back(added.c_str());
  updated.push_back(nullptr);
  g_object_set(widget, "css-classes", updated.data(), nullptr);
}

}  // namespace

void update_node_props(NodeId node, qor::AnyRef update, bool relayout) {
  with_tree([&](Tree& tree) { tree.update_props(node, update, relayout); });
}
void detach_node(NodeId node) {
  with_tree([&](Tree& tree) { tree.detach(node); });
}
std::optional<NodeId> first_child_of(NodeId node) {
  return with_tree([&](Tree& tree) { return tree.first_child(node); });
}
std::size_t child_count_of(NodeId node) {
  return with_tree([&](Tree& tree) { return tree.child_count(node); });
}
bool tree_contains(NodeId node) {
  return with_tree([&](Tree& tree) { return tree.contains(node); });
}
bool node_has_kind(NodeId node) {
  return with_tree([&](Tree& tree) { return tree.kind(node).has_value(); });
}
std::optional<Rect> node_frame(NodeId node) {
  return with_tree([&](Tree& tree) { return tree.frame(node); });
}
std::uint8_t backend_supports(std::uint8_t capability) {
  return with_tree([&](Tree& tree) { return tree.supports(capability); });
}
bool capability_supported(std::uint8_t capability) {
  return backend_supports(capability) != kUnsupported;
}
void set_node_element_id(NodeId node, std::string id) {
  with_tree([&](Tree& tree) { tree.set_element_id(node, std::move(id)); });
}
void set_node_accessibility(NodeId node, const AccessibilityInfo& partial) {
  with_tree([&](Tree& tree) { tree.set_accessibility(node, partial); });
}
void set_node_selected_state(NodeId node, std::uint8_t selected) {
  AccessibilityInfo partial;
  partial.selected = selected;
  set_node_accessibility(node, partial);
}
void link_tree_nodes(NodeId inner, NodeId outer) {
  with_tree([&](Tree& tree) { tree.link_nodes(inner, outer); });
}
void enable_tap(NodeId node) {
  with_tree([&](Tree& tree) { tree.enable_gestures(node, GestureKind::Tap); });
}
void mark_node_tweaked(NodeId node) {
  with_tree([&](Tree& tree) { tree.mark_tweaked(node); });
}
void copy_node_layout_flag(NodeId target, NodeId source) {
  with_tree([&](Tree& tree) { tree.copy_layout_flag(target, source); });
}
void secure_text_field(NodeId node, qor::AnyRef options) {
  with_tree([&](Tree& tree) { tree.secure(node, options); });
}
void set_node_selected(NodeId node, bool has_index, std::int64_t index) {
  with_tree([&](Tree& tree) { tree.set_selected(node, has_index, index); });
}
void set_node_opacity(NodeId node, double opacity) {
  with_tree([&](Tree& tree) { tree.set_opacity(node, opacity); });
}
void set_node_canvas_items(NodeId node, const std::vector<CanvasItem>& items) {
  with_tree([&](Tree& tree) { tree.set_canvas_items(node, items); });
}
void set_node_context_menu(NodeId node, qor::UniqueFunction<std::vector<MenuItem>()> build) {
  auto builder = qor::share_fn<std::vector<MenuItem>()>(
      [shared = std::make_shared<qor::UniqueFunction<std::vector<MenuItem>()>>(std::move(build))] {
        return (*shared)();
      });
  with_tree([&](Tree& tree) { tree.context_menu_fn(node, std::move(builder)); });
}
void set_tree_row_expanded_by_id(NodeId node, std::uint64_t row, bool expanded) {
  with_tree([&](Tree& tree) { tree.set_tree_row_expanded(node, row, expanded); });
}
void select_tree_rows_by_id(NodeId node, std::vector<std::uint64_t> rows) {
  with_tree([&](Tree& tree) { tree.select_tree_rows(node, std::move(rows)); });
}
WindowOpening open_tree_window(qor::AnyRef description, bool transient) {
  return with_tree([&](Tree& tree) { return tree.open_window(description, transient); });
}

void update_props_and_relayout(NodeId node, qor::AnyRef update) {
  with_tree([&](Tree& tree) {
    tree.update_props(node, update, false);
    tree.request_layout();
    tree.commit_layout();
  });
}
void detach_and_relayout(NodeId node) {
  with_tree([&](Tree& tree) {
    tree.detach(node);
    tree.request_layout();
    tree.commit_layout();
  });
}
void detach_and_request_layout(NodeId node) {
  with_tree([&](Tree& tree) {
    tree.detach(node);
    tree.request_layout();
  });
}
void relayout() {
  with_tree([](Tree& tree) {
    tree.request_layout();
    tree.commit_layout();
  });
}
void remeasure_and_relayout(NodeId node) {
  with_tree([&](Tree& tree) {
    tree.mark_needs_layout(node);
    tree.request_layout();
    tree.commit_layout();
  });
}
double first_child_bottom(NodeId node) {
  return with_tree([&](Tree& tree) {
    const std::optional<NodeId> child = tree.first_child(node);
    if (!child) return 0.0;
    const std::optional<Rect> frame = tree.frame(*child);
    return frame ? frame->y + frame->height : 0.0;
  });
}
void set_window_content_size(NodeId window, double width, double height) {
  with_tree([&](Tree& tree) {
    tree.set_default_size(window, width, height);
    tree.request_layout();
    tree.commit_layout();
  });
}

void clear_children(NodeId node) {
  if (!tree_contains(node)) return;
  while (child_count_of(node) > 0) {
    const std::optional<NodeId> child = first_child_of(node);
    if (!child) return;
    detach_node(*child);
  }
}

bool apply_destructive_style(NodeId node, bool destructive) {
  const std::optional<GRef<GObject>> handle =
      with_tree([&](Tree& tree) { return tree.native_handle(node); });
  if (!handle || !*handle || !is_toolkit_widget(handle->get())) return false;
  if (destructive) add_style_class(handle->get(), kDestructiveClass);
  return true;
}

void post_scroll_to(NodeId node, ScrollTarget target) {
  qor_reactive::post_main_task([node, target = std::move(target)]() mutable {
    with_tree([&](Tree& tree) { tree.scroll_to(node, target, true); });
  });
}

}  // namespace qor_core
