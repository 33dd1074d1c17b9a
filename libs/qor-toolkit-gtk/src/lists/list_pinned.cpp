// The pinned section header of a sectioned list: an overlay over the scrolled list whose two
// children (the strip and the header's copy) are placed on every layout of the overlay, after a
// scroll and after a layout of the list whose rows changed, and the idle rebind of the copy when
// the section or its rows change.
#include <adwaita.h>

#include <cmath>
#include <utility>
#include <vector>

#include "frames/frame_coordinator.hpp"
#include "input/deferred_tasks.hpp"
#include "layout/qor_cell.hpp"
#include "lists/list_item_names.hpp"
#include "lists/list_views.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using SharedState = std::shared_ptr<ListViewState>;

// Moves the list by a scroll over the pinned header, which would otherwise swallow it.
void forward_scroll(GtkWidget* overlay_child, GtkWidget* scrolled) {
  GtkEventController* controller =
      gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  qor_core::connect(controller, "scroll", gboolean{FALSE},
                    [weak = qor_core::GWeak<GObject>(G_OBJECT(scrolled))](
                        GtkEventControllerScroll* scroll, double, double dy) -> gboolean {
                      const GRef<GObject> held = weak.lock();
                      if (!held) return FALSE;
                      GtkAdjustment* adjustment =
                          gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(held.get()));
                      if (gtk_event_controller_scroll_get_unit(scroll) == GDK_SCROLL_UNIT_WHEEL) {
                        dy *= std::pow(gtk_adjustment_get_page_size(adjustment), 2.0 / 3.0);
                      }
                      gtk_adjustment_set_value(adjustment,
                                               gtk_adjustment_get_value(adjustment) + dy);
                      return TRUE;
                    });
  gtk_widget_add_controller(overlay_child, controller);
}

// The realised rows as the placement sees them, relative to the list's visible area.
std::vector<PinnedRow> visible_rows(ListViewState& state, GtkWidget* view) {
  std::vector<PinnedRow> rows;
  for (const auto& [item, cell] : bound_rows(state)) {
    const guint position = gtk_list_item_get_position(GTK_LIST_ITEM(item.get()));
    GtkWidget* row = gtk_widget_get_parent(cell);
    graphene_rect_t bounds;
    if (position == GTK_INVALID_LIST_POSITION || !row_on_screen(row) ||
        !gtk_widget_compute_bounds(row, view, &bounds)) {
      continue;
    }
    rows.push_back(
        {bounds.origin.y, bounds.size.height, position, bounds.origin.x, bounds.size.width});
  }
  return rows;
}

// Placements in a row that may find no row covering the top of a list that has rows, before the
// next change of the rows or of the scroll: GTK binds and places the rows of a change within a
// frame or two, and a list whose rows never cover its top (no height) is not laid out forever.
constexpr int kPlacementsWithoutTop = 8;

// Places the pinned header again once GTK has laid the list out in its next frame (in the same
// frame when asked during its layout), whatever moved the rows: the overlay's own layout and the
// scroll are not the only ones.
void place_after_layout(ListViewState& state) {
  PinnedHeader& pinned = *state.pinned;
  if (std::exchange(pinned.placement_posted, true)) return;
  const GRef<GObject> view = state.view.lock();
  post_frame_step(
      view ? GTK_WIDGET(view.get()) : nullptr, FrameStep::PinnedRow,
      [weak = pinned.list] {
        const SharedState held = weak.lock();
        if (!held || !held->pinned) return;
        held->pinned->placement_posted = false;
        if (const GRef<GObject> overlay = held->pinned->overlay.lock()) {
          gtk_widget_queue_allocate(GTK_WIDGET(overlay.get()));
        }
      },
      FrameCatchUp::NextFrame);
}

// Whether the list has rows to cover its top once GTK has bound and placed them.
bool list_can_cover_top(ListViewState& state) {
  const GRef<GObject> model = state.model.lock();
  const GRef<GObject> view = state.view.lock();
  return model && view && g_list_model_get_n_items(G_LIST_MODEL(model.get())) > 0 &&
         gtk_widget_get_height(GTK_WIDGET(view.get())) > 0;
}

void post_rebind(const SharedState& state) {
  post_idle_task([weak = std::weak_ptr<ListViewState>(state)] {
    if (const SharedState held = weak.lock()) rebind_pinned_header(*held);
  });
}

PinnedPlacement compute(const SharedState& state, GtkOverlay* overlay) {
  PinnedHeader& pinned = *state->pinned;
  const GRef<GObject> view = state->view.lock();
  const GRef<GObject> cell = pinned.cell.lock();
  const auto description = state->current();
  PinnedLayoutInput input;
  input.overlay_width = gtk_widget_get_width(GTK_WIDGET(overlay));
  std::vector<PinnedRow> rows;
  if (view && cell) {
    rows = visible_rows(*state, GTK_WIDGET(view.get()));
    input.rows = std::span<const PinnedRow>(rows);
    graphene_rect_t bounds;
    if (gtk_widget_compute_bounds(GTK_WIDGET(view.get()), GTK_WIDGET(overlay), &bounds)) {
      input.list_bounds = std::pair{double{bounds.origin.x}, double{bounds.size.width}};
    }
    input.cell_height = gtk_widget_get_height(GTK_WIDGET(cell.get()));
    input.cell_height_for_width = [c = GTK_WIDGET(cell.get())](int width) {
      int minimum = 0;
      gtk_widget_measure(c, GTK_ORIENTATION_VERTICAL, width, &minimum, nullptr, nullptr, nullptr);
      return minimum;
    };
  }
  if (description && description->is_header) {
    input.is_header = [fn = description->is_header](std::uint64_t i) { return (*fn)(i); };
  }
  PinnedPlacement placement = place_pinned_header(pinned.placement, input);
  pinned.shown = placement.cell.y > -placement.cell.height;
  // No bound row covers the top yet: the rows of a change may be bound or placed after this.
  if (placement.top_row || !input.rows || !input.is_header) {
    pinned.placements_without_top = 0;
  } else if (list_can_cover_top(*state) &&
             pinned.placements_without_top++ < kPlacementsWithoutTop) {
    place_after_layout(*state);
  }
  if (placement.top_row && description && description->first_visible) {
    (*description->first_visible)(*placement.top_row);
  }
  if (placement.schedule_rebind) post_rebind(state);
  return placement;
}

GdkRectangle to_gdk(const PixelRect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

GtkWidget* setup_pinned_list(const std::shared_ptr<ListViewState>& state, GtkWidget* scrolled) {
  auto pinned = std::make_shared<PinnedHeader>();
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), scrolled);
  gtk_widget_set_overflow(overlay, GTK_OVERFLOW_HIDDEN);
  GtkWidget* strip = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(strip, "qor-list-pinned");
  GtkWidget* cell = new_frame_cell();
  // Both repeat a row the list itself shows.
  for (GtkWidget* child : {strip, cell}) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    forward_scroll(child, scrolled);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), child);
  }
  pinned->overlay.set(G_OBJECT(overlay));
  pinned->strip.set(G_OBJECT(strip));
  pinned->cell.set(G_OBJECT(cell));
  pinned->list = state;
  state->pinned = pinned;
  qor_core::connect(
      overlay, "get-child-position", gboolean{FALSE},
      [state, strip, cell](GtkOverlay* o, GtkWidget* child, GdkRectangle* allocation) -> gboolean {
        PinnedHeader& header = *state->pinned;
        if (child == strip) {
          const PinnedPlacement placement = compute(state, o);
          header.cached_cell = placement.cell;
          *allocation = to_gdk(placement.strip);
          return TRUE;
        }
        if (child != cell) return FALSE;
        if (header.cached_cell) {
          *allocation = to_gdk(*std::exchange(header.cached_cell, std::nullopt));
        } else {
          *allocation = to_gdk(compute(state, o).cell);
        }
        return TRUE;
      });
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
  for (const char* signal : {"value-changed", "changed"}) {
    qor_core::connect(adjustment, signal,
                      [weak = qor_core::GWeak<GObject>(G_OBJECT(overlay)),
                       record = std::weak_ptr<PinnedHeader>(pinned)](GtkAdjustment*) {
                        if (const std::shared_ptr<PinnedHeader> header = record.lock()) {
                          header->placements_without_top = 0;
                        }
                        if (const GRef<GObject> held = weak.lock()) {
                          gtk_widget_queue_allocate(GTK_WIDGET(held.get()));
                        }
                      });
  }
  return overlay;
}

void rebind_pinned_header(ListViewState& state) {
  const std::shared_ptr<PinnedHeader> pinned = state.pinned;
  if (!pinned) return;
  const std::optional<std::uint64_t> pending =
      std::exchange(pinned->placement.pending_header, std::nullopt);
  if (!pending) return;
  const auto description = state.current();
  const std::uint64_t count =
      description && description->item_count ? (*description->item_count)() : 0;
  const GRef<GObject> cell = pinned->cell.lock();
  // The rows changed since the header was asked for: the placement asks for the one they have
  // now, and the copy stays hidden until then.
  if (!description || *pending >= count || !cell) {
    place_after_layout(state);
    return;
  }
  const auto& bind =
      description->bind_row_copy ? description->bind_row_copy : description->bind_row;
  if (bind) {
    const ListItemNamesHeld names;
    (*bind)(*pending, cell.get());
  }
  install_row_callbacks(GTK_WIDGET(cell.get()), *description);
  pinned->placement.bound_header = *pending;
  pinned->placement.copy_stale = false;
  gtk_widget_queue_resize(GTK_WIDGET(cell.get()));
  if (const GRef<GObject> overlay = pinned->overlay.lock()) {
    gtk_widget_queue_allocate(GTK_WIDGET(overlay.get()));
  }
}

void pinned_rows_changed(ListViewState& state) {
  if (!state.pinned) return;
  PinnedPlacementState& placement = state.pinned->placement;
  // Row positions and headers may have moved under the cached search and the bound copy.
  placement.search_valid = false;
  placement.copy_stale = placement.bound_header.has_value();
  state.pinned->placements_without_top = 0;
  place_after_layout(state);
}

double pinned_header_height(ListViewState& state, std::uint64_t row) {
  const auto description = state.current();
  if (description && description->is_header && (*description->is_header)(row)) return 0;
  if (state.pinned && state.pinned->shown) {
    if (const GRef<GObject> strip = state.pinned->strip.lock()) {
      const int height = gtk_widget_get_height(GTK_WIDGET(strip.get()));
      if (height > 0) return height;
    }
  }
  if (description && description->is_header) {
    for (const auto& [item, cell] : bound_rows(state)) {
      GtkWidget* row = gtk_widget_get_parent(cell);
      if (row_on_screen(row) &&
          (*description->is_header)(gtk_list_item_get_position(GTK_LIST_ITEM(item.get())))) {
        return gtk_widget_get_height(row);
      }
    }
  }
  return 0;
}

GtkWidget* pinned_cell_for_key(ListViewState& state, std::uint64_t key) {
  if (!state.pinned) return nullptr;
  const GRef<GObject> cell = state.pinned->cell.lock();
  if (!cell || qor_core::item_key_of(cell.get()) != key) return nullptr;
  return GTK_WIDGET(cell.get());
}

}  // namespace qor_toolkit_gtk
