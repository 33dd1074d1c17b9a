// Showing, hiding and re-placing covers over the main window's content.
#include "layout/cover_placement.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "layout/layout_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk {
namespace {

// An unregistered cover is not an error: its events go out under the window root's id.
std::uint64_t node_of_cover(GtkWidget* cover) {
  return layout_records().cover_nodes.lookup(cover).value_or(qor_core::kWindowRootBits);
}

// The allocated size, or the natural size of a widget not laid out yet.
std::pair<int, int> widget_size(GtkWidget* widget) {
  int width = gtk_widget_get_width(widget);
  int height = gtk_widget_get_height(widget);
  // One missing dimension is enough to measure both, so the pair never mixes an allocated length
  // with a natural one. The height is measured for the natural width just found, since wrapping
  // content gets taller when narrower.
  if (width <= 0 || height <= 0) {
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
  }
  return {width, height};
}

// Used both when a cover is first shown and when the window content changes size. The position is
// set only inside a GtkFixed, but the size request and the event go out regardless of the parent.
void place_cover(GtkWidget* cover, int width, int height) {
  const CoverSpan span = cover_span(height, layout_records().sheet_covers.contains(cover));
  if (GtkWidget* parent = gtk_widget_get_parent(cover); parent != nullptr && GTK_IS_FIXED(parent)) {
    gtk_fixed_move(GTK_FIXED(parent), cover, 0, span.y);
  }
  gtk_widget_set_size_request(cover, width, span.height);
  emit_event(node_of_cover(cover), qor_core::TreeEvent::Resized{static_cast<double>(width),
                                                                static_cast<double>(span.height)});
}

// Removal drops the parent's reference, so callers that still need the cover must hold one of
// their own.
void take_out_of_fixed(GtkWidget* cover) {
  GtkWidget* parent = gtk_widget_get_parent(cover);
  if (parent != nullptr && GTK_IS_FIXED(parent)) gtk_fixed_remove(GTK_FIXED(parent), cover);
}

// Matching entries are moved out rather than just erased: dropping a last reference can run
// dispose handlers, and those must not find the stack still mutably borrowed. `removed` is
// declared before `stack`, so it is destroyed after it.
void remove_from_stack(GtkWidget* cover) {
  std::vector<std::pair<qor_core::GRef<GObject>, std::uint64_t>>
      removed;  // released after the borrow
  auto stack = layout_records().cover_stack.borrow_mut();
  for (auto at = stack->begin(); at != stack->end();) {
    if (at->first.get() == G_OBJECT(cover)) {
      removed.push_back(std::move(*at));
      at = stack->erase(at);
    } else {
      ++at;
    }
  }
}

void show_cover(GtkWidget* cover, GtkWidget* main_content,
                const std::optional<qor_core::Rgba>& background) {
  // The window's own background, unless the cover has a colour of its own.
  apply_css(cover, background, false, 0);
  if (background) {
    gtk_widget_remove_css_class(cover, "background");
  } else {
    gtk_widget_add_css_class(cover, "background");
  }
  if (main_content == nullptr || !GTK_IS_FIXED(main_content)) return;
  // Held across the move: the old parent may hold the only other reference.
  const qor_core::GRef<GObject> keep = qor_core::GRef<GObject>::retain(G_OBJECT(cover));
  take_out_of_fixed(cover);
  // GtkFixed draws later children above earlier ones, so taking the cover out and putting it back
  // also raises it to the top.
  gtk_fixed_put(GTK_FIXED(main_content), cover, 0, 0);
  GtkWidget* cell = gtk_widget_get_parent(main_content);
  const auto [width, height] = widget_size(cell != nullptr ? cell : main_content);
  gtk_widget_set_visible(cover, TRUE);
  remove_from_stack(cover);  // showing twice keeps one entry
  layout_records().cover_stack.borrow_mut()->emplace_back(keep, node_of_cover(cover));
  // Comes last because it emits an event: a handler then finds the cover parented, visible and on
  // the stack.
  place_cover(cover, width, height);
}

void hide_cover(GtkWidget* cover) {
  // The parent and the stack may hold the only other references, and the cover is still needed for
  // the node lookup at the end.
  const qor_core::GRef<GObject> keep = qor_core::GRef<GObject>::retain(G_OBJECT(cover));
  gtk_widget_set_visible(cover, FALSE);
  take_out_of_fixed(cover);
  remove_from_stack(cover);
  emit_event(node_of_cover(cover), qor_core::TreeEvent::CoverClosed{});
}

}  // namespace

// Registering again with `sheet` false clears an earlier sheet mark. The mark is read at each
// placement, so a change shows only when the cover is next placed.
void register_cover(GtkWidget* cover, std::uint64_t node, bool sheet) {
  (void)layout_records().cover_nodes.insert(cover, node);
  if (sheet) {
    (void)layout_records().sheet_covers.insert(cover, qor_contract::Marker{});
  } else {
    (void)layout_records().sheet_covers.remove(cover);
  }
}

CoverSpan cover_span(int content_height, bool sheet) {
  const int height = std::max(content_height, 0);
  if (!sheet) return {0, height};
  // An odd pixel goes to the part above the sheet: a height of 601 gives half = 300 and y = 301,
  // so the sheet still ends at the bottom edge.
  const int half = height / 2;
  return {height - half, half};
}

void update_cover(GtkWidget* cover, GtkWidget* main_content, const qor_core::CoverUpdate& update) {
  // The case numbers are the positions of the alternatives in the CoverUpdate variant; reordering
  // them there breaks this switch.
  switch (update.index()) {
    case 0:
      show_cover(cover, main_content, std::nullopt);
      break;
    case 1:
      show_cover(cover, main_content, std::get<qor_core::CoverShowColor>(update).background);
      break;
    case 2:
      // The shield changes nothing drawn: the core refuses dismissals while it is up.
      break;
    case 3:
      hide_cover(cover);
      break;
    default:
      break;
  }
}

// Emits no event and leaves the widget's parent and visibility alone, unlike hiding.
void forget_cover(GtkWidget* cover) { remove_from_stack(cover); }

void place_covers_again(int width, int height) {
  const auto shown = *layout_records().cover_stack.borrow();  // copied: emitting may re-enter
  for (const auto& [cover, node] : shown) place_cover(GTK_WIDGET(cover.get()), width, height);
}

}  // namespace qor_toolkit_gtk
