// Attaching, detaching and placing node widgets.
#include "layout/child_placement.hpp"

#include <algorithm>
#include <memory>

#include "layout/layout_records.hpp"
#include "layout/qor_cell.hpp"
#include "motion/motion_record.hpp"
#include "motion/motion_records.hpp"
#include "qor/num.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

// Null means the parent has no slots, and attaching and detaching then go through
// content_container.
std::shared_ptr<SlotHostRecord> slot_host_of(GtkWidget* parent) {
  auto found = layout_records().slot_hosts.lookup(parent);
  return found ? *found : nullptr;
}

// A registered pane keeps its slot and node; any other child goes to slot 1 at position 1,
// else to slot 0, under node 0.
void attach_to_slot_host(SlotHostRecord& record, GtkWidget* child, std::uint32_t position) {
  SlotChoice choice{0, static_cast<std::uint8_t>(position == 1 ? 1 : 0)};
  if (auto pane = layout_records().child_slots.lookup(child)) {
    choice = *pane;
  }
  // A slot the host does not have leaves the child without a parent and unrecorded, so a later
  // detach finds no entry and does nothing.
  if (choice.slot >= record.hosts.size()) return;
  gtk_widget_set_parent(child, GTK_WIDGET(record.hosts[choice.slot].get()));
  // The entry holds its own reference, so the child stays alive while it is recorded, even if GTK
  // lets go of it first.
  record.children.push_back(
      {choice.value, choice.slot, qor_core::GRef<GObject>::retain(G_OBJECT(child))});
}

// Finds the child's own entry, so an unregistered child leaves the slot it really sits in and
// the other children under node 0 keep theirs.
void detach_from_slot_host(SlotHostRecord& record, GtkWidget* child) {
  auto found = std::find_if(record.children.begin(), record.children.end(),
                            [child](const SlotHostRecord::Attached& entry) {
                              return entry.child.get() == G_OBJECT(child);
                            });
  if (found == record.children.end()) return;
  // Moved out before the erase so that its reference keeps the child alive through the unparenting
  // below, which may drop GTK's last one.
  const SlotHostRecord::Attached entry = std::move(*found);
  record.children.erase(found);
  // The child may have been given another parent in the meantime; then only the record goes and
  // the new parent keeps it.
  if (entry.slot < record.hosts.size() &&
      gtk_widget_get_parent(child) == GTK_WIDGET(record.hosts[entry.slot].get())) {
    gtk_widget_unparent(child);
  }
}

// A moved child keeps its recorded rotation and scale about its anchor.
void apply_recorded_transform(GtkFixed* parent, GtkWidget* child, Point32 at,
                              const qor_core::Rect& rect) {
  const auto motion = motion_records().animations.lookup(child);
  // Without a recorded transform, the plain move already made by place_node_child is enough.
  if (!motion || *motion == nullptr || (*motion)->transform == ChildTransform{}) return;
  // The anchor is a fraction of the size, so a rectangle without a positive length falls back to
  // the child's allocated one.
  const double width = rect.width > 0 ? rect.width : gtk_widget_get_width(child);
  const double height = rect.height > 0 ? rect.height : gtk_widget_get_height(child);
  GskTransform* transform = child_transform(at.x, at.y, width, height, (*motion)->transform);
  gtk_fixed_set_child_transform(parent, child, transform);
  // GtkFixed takes its own reference, so the one returned by child_transform is released here.
  gsk_transform_unref(transform);
}

}  // namespace

// Returns a reference the caller must release. GSK applies the last added step first: the anchor
// moves to the origin, then scale, rotation and the move into place. For a 100 × 40 child at (10,
// 20), anchor 0.5 and scale 2 without rotation or offset, the pivot is (50, 20) and the target
// (60, 40). The centre stays at (60, 40), while the top-left corner goes from (0, 0) over (-50,
// -20) and (-100, -40) to (-40, 0).
GskTransform* child_transform(double px, double py, double w, double h,
                              const ChildTransform& transform) {
  if (transform == ChildTransform{}) {
    graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(px), static_cast<float>(py));
    return gsk_transform_translate(nullptr, &at);
  }
  const auto pivot_x = static_cast<float>(w * transform.ax);
  const auto pivot_y = static_cast<float>(h * transform.ay);
  graphene_point_t to = GRAPHENE_POINT_INIT(static_cast<float>(transform.tx + px) + pivot_x,
                                            static_cast<float>(transform.ty + py) + pivot_y);
  graphene_point_t back = GRAPHENE_POINT_INIT(-pivot_x, -pivot_y);
  // Each GSK call consumes the transform passed to it, so only the final result is left to
  // release.
  GskTransform* t = gsk_transform_translate(nullptr, &to);
  t = gsk_transform_rotate(t, static_cast<float>(transform.rotation));
  t = gsk_transform_scale(t, static_cast<float>(transform.sx), static_cast<float>(transform.sy));
  return gsk_transform_translate(t, &back);
}

// Attaching, detaching and sizing all resolve the container here, so they agree on it. The
// viewport level matters because GTK wraps a child that cannot scroll by itself in one. An empty
// scrolled window answers itself, which size_scroll_content takes as nothing to size.
GtkWidget* content_container(GtkWidget* widget) {
  if (!GTK_IS_SCROLLED_WINDOW(widget)) return widget;
  GtkWidget* child = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(widget));
  if (child == nullptr) return widget;
  if (GTK_IS_VIEWPORT(child)) {
    GtkWidget* inner = gtk_viewport_get_child(GTK_VIEWPORT(child));
    return inner != nullptr ? inner : child;
  }
  return child;
}

void attach_node_child(GtkWidget* parent, GtkWidget* child, std::uint32_t position) {
  if (auto record = slot_host_of(parent)) {
    attach_to_slot_host(*record, child, position);
    return;
  }
  GtkWidget* container = content_container(parent);
  if (GTK_IS_FIXED(container)) {
    // The origin is only a start; place_node_child moves the child once its rectangle is known.
    gtk_fixed_put(GTK_FIXED(container), child, 0, 0);
  } else if (is_qor_cell(container)) {
    attach_cell_child(container, child);
  }
}

void detach_node_child(GtkWidget* parent, GtkWidget* child) {
  if (auto record = slot_host_of(parent)) {
    detach_from_slot_host(*record, child);
    return;
  }
  GtkWidget* container = content_container(parent);
  if (GTK_IS_FIXED(container)) {
    // gtk_fixed_remove requires a direct child, so one that has already moved elsewhere is left
    // alone.
    if (gtk_widget_get_parent(child) == container) gtk_fixed_remove(GTK_FIXED(container), child);
  } else if (is_qor_cell(container)) {
    remove_cell_child(container, child);
  }
}

void place_node_child(GtkWidget* child, const qor_core::Rect& rect) {
  if (layout_records().placement_exempt.contains(child))
    return;  // its navigation container places it
  GtkWidget* parent = gtk_widget_get_parent(child);
  const Point32 at{static_cast<float>(rect.x), static_cast<float>(rect.y)};
  if (parent != nullptr && is_qor_cell(parent)) {
    (void)motion_records().child_positions.insert(child, at);
    // The cell receives the whole rectangle, size included, so this path needs no size request.
    set_cell_child_frame(parent, child, rect);
    return;
  }
  // A child without a parent, or under another kind of widget, skips this and gets only its size
  // request.
  if (parent != nullptr && GTK_IS_FIXED(parent)) {
    (void)motion_records().child_positions.insert(child, at);
    // The move must come first: GtkFixed stores a position as a plain translation, which replaces
    // the child's transform, so rotation and scale have to be put back afterwards.
    gtk_fixed_move(GTK_FIXED(parent), child, at.x, at.y);
    apply_recorded_transform(GTK_FIXED(parent), child, at, rect);
  }
  // GTK refuses sizes below -1 (which means "unset"): a negative length asks for nothing.
  gtk_widget_set_size_request(child, std::max(qor::to_native_px(rect.width), 0),
                              std::max(qor::to_native_px(rect.height), 0));
}

void size_scroll_content(GtkWidget* widget, double width, double height) {
  GtkWidget* content = content_container(widget);
  // Equal for a widget that does not scroll and for an empty scrolled window; neither has content
  // to size, and the widget's own request stays untouched.
  if (content == widget) return;
  gtk_widget_set_size_request(content, std::max(qor::to_native_px(width), 0),
                              std::max(qor::to_native_px(height), 0));
}

}  // namespace qor_toolkit_gtk
