// Node updates of lists, tree views and list items: the records change at once, the visible
// work waits for an idle moment.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "conversions/native_conversions.hpp"
#include "frames/frame_coordinator.hpp"
#include "input/deferred_tasks.hpp"
#include "input/row_scrolling.hpp"
#include "lists/list_views.hpp"
#include "qor/overloaded.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/lists.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;

using qor::Overloaded;

template <class State, class F>
void post_with(const std::shared_ptr<State>& state, F step) {
  post_idle_task([weak = std::weak_ptr<State>(state), step = std::move(step)]() mutable {
    if (const std::shared_ptr<State> held = weak.lock()) step(*held);
  });
}

// Runs `step` in the list's frame, behind the row changes queued before it: as the next frame
// starts, or later in the frame under way when it is asked for during one.
template <class F>
void post_in_frame(const std::shared_ptr<ListViewState>& state, F step) {
  const GRef<GObject> view = state->view.lock();
  post_frame_step(view ? GTK_WIDGET(view.get()) : nullptr, FrameStep::ListFollowUp,
                  [weak = std::weak_ptr<ListViewState>(state), step = std::move(step)]() mutable {
                    if (const std::shared_ptr<ListViewState> held = weak.lock()) step(held);
                  });
}

std::uint64_t list_count(const ListViewState& state) {
  const auto description = state.current();
  return description && description->item_count ? (*description->item_count)() : 0;
}

// The top of the row at `position` relative to the list's visible area, while it is on screen.
std::optional<double> row_top(ListViewState& state, std::uint64_t position) {
  const GRef<GObject> view = state.view.lock();
  if (!view) return std::nullopt;
  for (const auto& [item, cell] : bound_rows(state)) {
    if (gtk_list_item_get_position(GTK_LIST_ITEM(item.get())) != position) continue;
    GtkWidget* widget = gtk_widget_get_parent(cell);
    graphene_rect_t bounds;
    if (!row_on_screen(widget) ||
        !gtk_widget_compute_bounds(widget, GTK_WIDGET(view.get()), &bounds)) {
      return std::nullopt;
    }
    return bounds.origin.y;
  }
  return std::nullopt;
}

// Once the row is on screen: how far its top sits from where it should, under a pinned header.
std::optional<double> row_shift(ListViewState& state, std::uint64_t row) {
  const std::optional<double> top = row_top(state, row);
  if (!top) return std::nullopt;
  const double header = state.pinned ? pinned_header_height(state, row) : 0.0;
  const double shift = *top - header;
  return std::fabs(shift) < 0.5 ? 0.0 : shift;
}

// Whether the window's focus is on `view` or inside it.
bool holds_focus(GtkWidget* view) {
  GtkRoot* root = gtk_widget_get_root(view);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  return focus != nullptr && (focus == view || gtk_widget_is_ancestor(focus, view));
}

// Has GTK bind the rows around the row a scroll goes to now, before the frame restyles what
// changed: the rows it shows there (the new row selected) are restyled and drawn in that frame,
// where rows bound as the frame is laid out would be restyled only in the next one. The layout
// then places the row exactly. A focus in the list stays on its row: GTK would take the row it
// focuses next along.
void bind_rows_around(ListViewState& state, std::uint8_t mode, std::uint64_t row) {
  const GRef<GObject> view = state.view.lock();
  const GRef<GObject> model = state.model.lock();
  if (!view || !model || holds_focus(GTK_WIDGET(view.get()))) return;
  const guint count = g_list_model_get_n_items(G_LIST_MODEL(model.get()));
  if (count == 0) return;
  const guint target =
      mode == 1 ? static_cast<guint>(std::min<std::uint64_t>(row, count - 1)) : count - 1;
  gtk_widget_activate_action(GTK_WIDGET(view.get()), "list.scroll-to-item", "u", target);
}

void scroll_list(const std::shared_ptr<ListViewState>& state, std::uint8_t mode,
                 std::uint64_t row) {
  const GRef<GObject> scrolled = state->scrolled.lock();
  if (!scrolled) return;
  bind_rows_around(*state, mode, row);
  std::weak_ptr<ListViewState> weak = state;
  RowScrollRequest request =
      next_row_scroll_request(state->scroll_pending, state->scroll_requests, row);
  request.target_value = qor::share_fn<double(GtkAdjustment*, std::uint64_t)>(
      [weak, mode](GtkAdjustment* adjustment, std::uint64_t target) {
        const std::shared_ptr<ListViewState> held = weak.lock();
        if (!held) return gtk_adjustment_get_value(adjustment);
        std::optional<PinnedRowOffset> pinned;
        if (held->pinned) {
          pinned = PinnedRowOffset{row_top(*held, target), pinned_header_height(*held, target)};
        }
        return scroll_offset_for_row(
            {gtk_adjustment_get_value(adjustment), gtk_adjustment_get_upper(adjustment),
             gtk_adjustment_get_page_size(adjustment)},
            list_count(*held), mode, target, pinned);
      });
  if (mode == 1) {
    // Row positions are read before the frame lays the list out at the new value: a shift counts
    // once two frames agree on it. A row the estimate missed (the list's height may not count
    // rows added just before) is brought on screen by the value computed again and by the view.
    request.anchor_shift = qor::share_fn<std::optional<double>()>(
        [weak, row, target = request.target_value, last = std::make_shared<std::optional<double>>(),
         frames = std::make_shared<int>(0)]() -> std::optional<double> {
          const std::shared_ptr<ListViewState> held = weak.lock();
          if (!held) return 0.0;
          const std::optional<double> shift = row_shift(*held, row);
          if (!shift && ++*frames % 2 == 0) {
            if (const GRef<GObject> scrolled = held->scrolled.lock()) {
              GtkAdjustment* adjustment =
                  gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled.get()));
              gtk_adjustment_set_value(adjustment, (*target)(adjustment, row));
            }
            if (const GRef<GObject> view = held->view.lock()) {
              gtk_widget_activate_action(GTK_WIDGET(view.get()), "list.scroll-to-item", "u",
                                         static_cast<guint>(std::min<std::uint64_t>(
                                             row, std::numeric_limits<guint>::max())));
            }
          }
          const bool settled = shift && *last == shift;
          *last = shift;
          return settled ? shift : std::nullopt;
        });
  }
  start_scroll_to_row(GTK_SCROLLED_WINDOW(scrolled.get()), std::move(request));
}

void select_in_list(ListViewState& state) {
  select_quietly(state, state.last_selected < 0 ? GTK_INVALID_LIST_POSITION
                                                : static_cast<guint>(state.last_selected));
}

void resize_row(ListViewState& state, std::uint64_t key) {
  {
    auto tracked = state.tracked.borrow();
    for (const auto& [cell, item] : *tracked) {
      if (qor_core::item_key_of(G_OBJECT(cell)) == key) gtk_widget_queue_resize(cell);
    }
  }
  if (GtkWidget* cell = pinned_cell_for_key(state, key)) {
    gtk_widget_queue_resize(cell);
    if (const GRef<GObject> overlay = state.pinned->overlay.lock()) {
      gtk_widget_queue_allocate(GTK_WIDGET(overlay.get()));
    }
  }
}

void update_list(const std::shared_ptr<ListViewState>& state, const qor_core::ListUpdate& update) {
  using U = qor_core::ListUpdate;
  std::visit(Overloaded{
                 [&](const U::RowHeight& u) {
                   post_with(state, [key = u.item](ListViewState& s) { resize_row(s, key); });
                 },
                 // A scroll never runs inside the update that asks for it: GTK binds the rows
                 // around its target at once, and whoever sent the update may still hold what
                 // binding a row needs (those rows would keep what they showed before). In the
                 // frame it also waits behind the rows spliced in the same change, so its first
                 // attempt already counts the new rows.
                 [&](const U::ScrollToEnd&) {
                   post_in_frame(state, [](const auto& held) { scroll_list(held, 0, 0); });
                 },
                 [&](const U::ScrollToRow& u) {
                   post_in_frame(state, [row = u.position](const auto& held) {
                     scroll_list(held, 1, row);
                   });
                 },
                 [&](const U::Select& u) {
                   state->last_selected =
                       u.positions.empty() ||
                               u.positions.front() > static_cast<std::uint64_t>(
                                                         std::numeric_limits<std::int64_t>::max())
                           ? -1
                           : static_cast<std::int64_t>(u.positions.front());
                   // In the frame that shows the rows it follows.
                   post_in_frame(state, [](const auto& held) { select_in_list(*held); });
                 },
                 [&](const U::Mode&) {},
                 [&](const U::Splice& u) { queue_list_splice(state, u); },
                 [&](const U::Reload&) { queue_list_reload(state); },
                 // Rows given anew may show another row under the same key.
                 [&](const U::Rows&) { queue_list_reload(state, true); },
             },
             update.payload);
}

// Position of the row with `key` among the tree's visible rows.
std::optional<std::uint64_t> tree_row_index(TreeViewState& state, std::uint64_t key,
                                            std::uint64_t& count) {
  const GRef<GObject> model = state.tree_model.lock();
  count = 0;
  if (!model) return std::nullopt;
  GListModel* rows = G_LIST_MODEL(model.get());
  count = g_list_model_get_n_items(rows);
  for (guint i = 0; i < count; ++i) {
    const GRef<GObject> item = list_model_item(rows, i);
    if (!item || !GTK_IS_TREE_LIST_ROW(item.get())) continue;
    const auto inner = GRef<GObject>::adopt(
        static_cast<GObject*>(gtk_tree_list_row_get_item(GTK_TREE_LIST_ROW(item.get()))));
    if (inner && GTK_IS_STRING_OBJECT(inner.get()) &&
        parse_row_key_text(gtk_string_object_get_string(GTK_STRING_OBJECT(inner.get()))) == key) {
      return i;
    }
  }
  return std::nullopt;
}

void scroll_tree(const std::shared_ptr<TreeViewState>& state, std::uint64_t key) {
  const GRef<GObject> scrolled = state->scrolled.lock();
  if (!scrolled) return;
  std::weak_ptr<TreeViewState> weak = state;
  RowScrollRequest request =
      next_row_scroll_request(state->scroll_pending, state->scroll_requests, key);
  request.target_value = qor::share_fn<double(GtkAdjustment*, std::uint64_t)>(
      [weak](GtkAdjustment* adjustment, std::uint64_t target) {
        const std::shared_ptr<TreeViewState> held = weak.lock();
        if (!held) return gtk_adjustment_get_value(adjustment);
        std::uint64_t count = 0;
        const std::optional<std::uint64_t> index = tree_row_index(*held, target, count);
        return tree_row_scroll_value(gtk_adjustment_get_upper(adjustment),
                                     gtk_adjustment_get_page_size(adjustment), count, index)
            .value_or(gtk_adjustment_get_value(adjustment));
      });
  start_scroll_to_row(GTK_SCROLLED_WINDOW(scrolled.get()), std::move(request));
}

void update_tree(const std::shared_ptr<TreeViewState>& state, const qor_core::TreeUpdate& update) {
  using U = qor_core::TreeUpdate;
  std::visit(Overloaded{
                 [&](const U::Expand& u) {
                   if (u.expanded) {
                     state->expanded.insert(u.row);
                   } else {
                     state->expanded.erase(u.row);
                   }
                   post_with(state, sync_tree_expansion);
                 },
                 [&](const U::Select& u) {
                   state->selected = u.rows;
                   post_with(state, sync_tree_selection);
                 },
                 [&](const U::ScrollTo& u) { scroll_tree(state, u.row); },
                 [&](const U::Reload&) {
                   post_idle_task([weak = std::weak_ptr<TreeViewState>(state)] {
                     if (const auto held = weak.lock()) rebuild_tree_view(held);
                   });
                 },
             },
             update.payload);
}

}  // namespace

void apply_list_update(GtkWidget* widget, const qor_core::ListUpdate& update) {
  if (const auto state = list_view_state(widget)) update_list(state, update);
}

void apply_tree_update(GtkWidget* widget, const qor_core::TreeUpdate& update) {
  if (const auto state = tree_view_state(widget)) update_tree(state, update);
}

}  // namespace qor_toolkit_gtk
