// Where the keyboard focus goes in a list view: the one choice of the row, the rows a change took
// out for the frame that draws it, the row that takes the focus once built, and the list a search
// field searches.
#include "lists/list_focus.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "frames/frame_coordinator.hpp"
#include "lists/list_records.hpp"
#include "lists/list_views.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::GWeak;
using Splice = qor_core::ListUpdate::Splice;

// Where `place` is after `splice`: rows taken out from under it leave it at the start of what
// was taken out, rows changed before it move it along.
std::uint64_t place_after(std::uint64_t place, const Splice& splice) {
  if (place < splice.position) return place;
  if (place < splice.position + splice.removed) return splice.position;
  return place - splice.removed + splice.added;
}

// The place the changes from `first` on leave of `place`.
std::uint64_t place_after(std::uint64_t place, const std::vector<Splice>& splices,
                          std::size_t first) {
  for (std::size_t i = first; i < splices.size(); ++i) place = place_after(place, splices[i]);
  return place;
}

// The selected row, when the list of `count` rows has one.
std::optional<std::uint64_t> selected_row(const ListViewState& state, std::uint64_t count) {
  if (state.last_selected < 0 || static_cast<std::uint64_t>(state.last_selected) >= count) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(state.last_selected);
}

std::uint64_t model_count(const ListViewState& state) {
  const GRef<GObject> model = state.model.lock();
  return model ? g_list_model_get_n_items(G_LIST_MODEL(model.get())) : 0;
}

// Gives the focus to the row widget showing `position`; false when no row shows it yet.
bool focus_row(ListViewState& state, std::uint64_t position) {
  GtkWidget* row = nullptr;
  {
    auto setup = state.setup.borrow();
    for (const auto& [item, cell] : *setup) {
      if (gtk_list_item_get_item(item) != nullptr && gtk_list_item_get_position(item) == position) {
        row = gtk_widget_get_parent(gtk_list_item_get_child(item));
        break;
      }
    }
  }
  return row != nullptr && gtk_widget_grab_focus(row);
}

// Whether the window's focus is on `view` or inside it.
bool focus_inside(GtkWidget* view) {
  GtkRoot* root = gtk_widget_get_root(view);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  return focus != nullptr && (focus == view || gtk_widget_is_ancestor(focus, view));
}

// Focuses the row at `row`, scrolled to. A row not built yet takes the focus in the layout that
// builds it; the list holds the focus meanwhile.
void focus_row_when_built(ListViewState& state, GtkWidget* view, std::uint64_t row) {
  state.focus.awaited_row.reset();
  gtk_widget_activate_action(view, "list.scroll-to-item", "u", static_cast<guint>(row));
  if (focus_row(state, row)) return;
  state.focus.awaited_row = row;
  gtk_widget_grab_focus(view);
}

// Gives the focus to `row` when given (the focused row, where a change moved it), else to the
// row the list's focus choice names, else to the list, where GTK puts it.
void place_focus(ListViewState& state, GtkWidget* view, std::uint64_t count,
                 std::optional<std::uint64_t> row) {
  if (!row) row = row_taking_focus(selected_row(state, count), state.focus.rows_left_at, count);
  if (!row) {
    gtk_widget_grab_focus(view);
    return;
  }
  focus_row_when_built(state, view, *row);
}

// The list's record, found from its view: it is kept on the list's outermost widget (the
// scroller, or the pinned header's overlay around it).
std::shared_ptr<ListViewState> state_of_view(GtkWidget* view) {
  for (GtkWidget* up = gtk_widget_get_parent(view); up != nullptr; up = gtk_widget_get_parent(up)) {
    if (std::shared_ptr<ListViewState> state = list_view_state(up)) {
      return state->view.lock().get() == G_OBJECT(view) ? state : nullptr;
    }
  }
  return nullptr;
}

// Whether `widget` is shown in the window `root`.
bool shown_in(GtkWidget* widget, GtkRoot* root) {
  return widget != nullptr && root != nullptr && gtk_widget_get_root(widget) == root &&
         gtk_widget_is_drawable(widget);
}

}  // namespace

SplicedFocus spliced_focus(const std::vector<Splice>& splices,
                           std::optional<std::uint64_t> focused) {
  SplicedFocus after;
  std::uint64_t removed = 0;
  std::uint64_t added = 0;
  for (const Splice& splice : splices) {
    removed += splice.removed;
    added += splice.added;
  }
  if (focused) {
    std::uint64_t position = *focused;
    for (std::size_t i = 0; i < splices.size(); ++i) {
      const Splice& splice = splices[i];
      if (position >= splice.position && position < splice.position + splice.removed) {
        // Put back by a change that takes out no more than it puts in: where the last of it
        // puts rows is where the focused row landed.
        if (removed <= added && splices.back().added != 0) {
          after.focused_moved_to = splices.back().position;
        } else {
          after.rows_left_at = place_after(splice.position, splices, i + 1);
        }
        return after;
      }
      position = place_after(position, splice);
    }
  }
  if (removed <= added) return after;
  for (std::size_t i = 0; i < splices.size(); ++i) {
    if (splices[i].removed != 0) {
      after.rows_left_at = place_after(splices[i].position, splices, i + 1);
      break;
    }
  }
  return after;
}

std::optional<std::uint64_t> row_taking_focus(std::optional<std::uint64_t> selected,
                                              std::optional<std::uint64_t> rows_left_at,
                                              std::uint64_t count) {
  if (count == 0) return std::nullopt;
  if (selected && *selected < count) return selected;
  if (rows_left_at) return std::min(*rows_left_at, count - 1);
  return std::nullopt;
}

void note_rows_left(ListViewState& state, std::uint64_t place) {
  state.focus.rows_left_at = place;
  const std::uint64_t note = ++state.focus.rows_left_notes;
  const GRef<GObject> outer = state.outer.lock();
  const GRef<GObject> view = state.view.lock();
  const auto forget = [outer = GWeak<GObject>(outer), note] {
    const GRef<GObject> held = outer.lock();
    const std::shared_ptr<ListViewState> list =
        held ? list_view_state(GTK_WIDGET(held.get())) : nullptr;
    if (list && list->focus.rows_left_notes == note) list->focus.rows_left_at.reset();
  };
  post_frame_step(view ? GTK_WIDGET(view.get()) : nullptr, FrameStep::RowsLeftExpiry, forget,
                  FrameCatchUp::NextFrame);
}

void row_built(ListViewState& state, std::uint64_t position) {
  if (state.focus.awaited_row != position) return;
  const GRef<GObject> view = state.view.lock();
  if (!view) return;
  // Once GTK's layout that binds the row is done: the row then has its place in the list.
  post_frame_step(
      GTK_WIDGET(view.get()), FrameStep::AwaitedRowFocus,
      [outer = state.outer, position] {
        const GRef<GObject> held = outer.lock();
        const std::shared_ptr<ListViewState> list =
            held ? list_view_state(GTK_WIDGET(held.get())) : nullptr;
        if (!list || list->focus.awaited_row != position) return;
        list->focus.awaited_row.reset();
        const GRef<GObject> view = list->view.lock();
        // A focus the user moved out of the list meanwhile stays where it went.
        if (view && focus_inside(GTK_WIDGET(view.get()))) (void)focus_row(*list, position);
      },
      FrameCatchUp::NextFrame);
}

void forget_awaited_row(ListViewState& state) { state.focus.awaited_row.reset(); }

std::optional<std::uint64_t> focused_row(ListViewState& state) {
  const GRef<GObject> held = state.view.lock();
  if (!held) return std::nullopt;
  GtkWidget* view = GTK_WIDGET(held.get());
  GtkRoot* root = gtk_widget_get_root(view);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  if (focus == nullptr || focus == view || !gtk_widget_is_ancestor(focus, view)) {
    return std::nullopt;
  }
  auto setup = state.setup.borrow();
  for (const auto& [item, cell] : *setup) {
    GtkWidget* child = gtk_list_item_get_child(item);
    GtkWidget* row = child != nullptr ? gtk_widget_get_parent(child) : nullptr;
    if (row == nullptr || gtk_list_item_get_item(item) == nullptr) continue;
    if (focus == row || gtk_widget_is_ancestor(focus, row)) return gtk_list_item_get_position(item);
  }
  return std::nullopt;
}

void KeptFocus::hold(ListViewState& state, std::uint64_t position) {
  const GRef<GObject> view = state.view.lock();
  if (!view) return;
  view_.set(GTK_WIDGET(view.get()));
  taken_from_ = position;
  gtk_root_set_focus(gtk_widget_get_root(GTK_WIDGET(view.get())), nullptr);
}

void KeptFocus::give_back(ListViewState& state, std::uint64_t count, const SplicedFocus& after) {
  if (after.rows_left_at) note_rows_left(state, *after.rows_left_at);
  const GRef<GtkWidget> view = view_.lock();
  if (!view || !gtk_widget_get_mapped(view.get())) return;
  std::optional<std::uint64_t> moved;
  if (after.focused_moved_to && *after.focused_moved_to < count) moved = after.focused_moved_to;
  place_focus(state, view.get(), count, moved);
}

void KeptFocus::give_back(ListViewState& state, std::uint64_t count, std::uint64_t left_at) {
  if (!taken_from_) return;
  give_back(state, count, SplicedFocus{.rows_left_at = left_at, .focused_moved_to = {}});
}

bool focus_list_view(GtkWidget* view) {
  const std::shared_ptr<ListViewState> state = state_of_view(view);
  if (!state) return gtk_widget_grab_focus(view);
  // The change that took the focused widget away may have rows waiting to go.
  if (state->sync_posted) sync_list_rows(*state);
  place_focus(*state, view, model_count(*state), std::nullopt);
  return focus_inside(view);
}

GtkWidget* shown_list_view(GtkWidget* top, GtkWidget* searched) {
  if (top == searched || !gtk_widget_get_mapped(top)) return nullptr;
  if (GTK_IS_LIST_VIEW(top)) return top;
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = shown_list_view(child, searched)) return found;
  }
  return nullptr;
}

bool focus_nearest_list(const std::vector<GRef<GtkWidget>>& around) {
  // Each part around holds the one inside it, looked through already: the window is walked once,
  // not once for each part it holds.
  GtkWidget* searched = nullptr;
  for (const GRef<GtkWidget>& up : around) {
    if (GtkWidget* list = shown_list_view(up.get(), searched);
        list != nullptr && focus_list_view(list)) {
      return true;
    }
    searched = up.get();
  }
  return false;
}

SearchEdit::SearchEdit(GtkWidget* search) {
  auto editing = list_records().search_being_edited.borrow_mut();
  previous_ = *editing;
  editing->set(search);
}

SearchEdit::~SearchEdit() { *list_records().search_being_edited.borrow_mut() = previous_; }

void rows_changing(const std::shared_ptr<ListViewState>& state) {
  const GRef<GtkWidget> search = list_records().search_being_edited.borrow()->lock();
  if (search) (void)list_records().searched_lists.insert(search.get(), state);
}

bool focus_searched_list(GtkWidget* search) {
  GtkRoot* root = gtk_widget_get_root(search);
  if (const auto tied = list_records().searched_lists.lookup(search)) {
    const std::shared_ptr<ListViewState> list = tied->lock();
    const GRef<GObject> view = list ? list->view.lock() : nullptr;
    if (view && shown_in(GTK_WIDGET(view.get()), root)) {
      return focus_list_view(GTK_WIDGET(view.get()));
    }
  }
  std::vector<GRef<GtkWidget>> around;
  for (GtkWidget* up = gtk_widget_get_parent(search); up != nullptr;
       up = gtk_widget_get_parent(up)) {
    around.push_back(GRef<GtkWidget>::retain(up));
  }
  return focus_nearest_list(around);
}

}  // namespace qor_toolkit_gtk
