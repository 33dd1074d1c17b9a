// Native lists: the list widget with its model and selection, the row factory, selection and
// activation reports, the refresh after the row source changes, and reordering by drag.
#include <adwaita.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "backend/registry_accessors.hpp"
#include "corrections/decoration_names.hpp"
#include "corrections/list_tab_stop.hpp"
#include "corrections/removed_focus.hpp"
#include "frames/frame_coordinator.hpp"
#include "input/deferred_tasks.hpp"
#include "layout/qor_cell.hpp"
#include "lists/list_item_names.hpp"
#include "lists/list_records.hpp"
#include "lists/list_row_drag.hpp"
#include "lists/list_views.hpp"
#include "lists/row_remeasure.hpp"
#include "lists/row_visibility.hpp"
#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "widgets/leaf_records.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::GWeak;
using qor_core::ListCallbacks;
using SharedState = std::shared_ptr<ListViewState>;
using SharedDescription = std::shared_ptr<const ListCallbacks>;

constexpr double kEstimatedRowHeight = 44;

// Sets the list's suppress flag for its scope.
class Suppressed {
 public:
  explicit Suppressed(ListViewState& state, bool active) : state_(state), active_(active) {
    if (active_) state_.suppress = true;
  }
  ~Suppressed() {
    if (active_) state_.suppress = false;
  }
  Suppressed(const Suppressed&) = delete;
  Suppressed& operator=(const Suppressed&) = delete;

 private:
  ListViewState& state_;
  bool active_;
};

}  // namespace

void install_row_callbacks(GtkWidget* cell, const ListCallbacks& description) {
  CellWidthChanged width;
  if (description.row_width) {
    width = qor::share_fn<void(GtkWidget*, double)>(
        [fn = description.row_width](GtkWidget* c, double w) { (*fn)(G_OBJECT(c), w); });
  }
  CellMeasureHeight height;
  if (description.row_height) {
    height = qor::share_fn<double(GtkWidget*)>(
        [fn = description.row_height](GtkWidget* c) { return (*fn)(G_OBJECT(c)); });
  }
  set_cell_callbacks(cell, std::move(width), std::move(height));
}

namespace {

bool row_disabled(const ListCallbacks& description, std::uint64_t position) {
  return description.is_header && (*description.is_header)(position);
}

// The key of the row a cell shows, where rows have keys and no headers move them.
void remember_shown_key(ListViewState& state, const ListCallbacks& description, GtkWidget* cell,
                        guint position) {
  std::optional<std::uint64_t> key;
  if (description.key_at && !description.is_header) key = (*description.key_at)(position);
  auto shown = state.shown_keys.borrow_mut();
  if (key) {
    (*shown)[cell] = *key;
  } else {
    shown->erase(cell);
  }
}

// Records and binds one row cell at `position`.
void fill_row(ListViewState& state, const ListCallbacks& description, GtkListItem* item,
              GtkWidget* cell, guint position) {
  state.blank_cells.erase(cell);
  list_records().row_positions.insert(cell, std::uint32_t{position});
  {
    auto tracked = state.tracked.borrow_mut();
    auto [at, inserted] = tracked->try_emplace(cell, G_OBJECT(item));
    if (!inserted) at->second.set(G_OBJECT(item));
  }
  if (description.is_header) set_row_interactive(item, !row_disabled(description, position));
  remember_shown_key(state, description, cell, position);
  ++state.rows_filled;
  if (description.bind_row) {
    const ListItemNamesHeld names;  // told once the row shows the whole item
    (*description.bind_row)(position, G_OBJECT(cell));
  }
  if (is_qor_cell(cell)) install_row_callbacks(cell, description);
  // A row bound out of view is looked at now: the list does not walk its rows when shown.
  GtkWidget* row = gtk_widget_get_parent(cell);
  name_row_decorations(row != nullptr ? row : cell);
  show_row_only_on_screen(row);
  row_built(state, position);
}

// A row a change moved, still showing the row of its key: what it shows and its size stay, and
// only its place is recorded.
void move_row(ListViewState& state, GtkWidget* cell, guint position) {
  list_records().row_positions.insert(cell, std::uint32_t{position});
  row_built(state, position);
}

void forget_tracked(ListViewState& state, GtkWidget* cell) {
  std::optional<GWeak<GObject>> dropped;  // cleared after the borrow
  {
    auto tracked = state.tracked.borrow_mut();
    if (auto found = tracked->find(cell); found != tracked->end()) {
      dropped.emplace(std::move(found->second));
      tracked->erase(found);
    }
  }
  (void)list_records().row_positions.remove(cell);
  state.shown_keys.borrow_mut()->erase(cell);
}

// The position a row cell shows now: GTK moves rows that a change passes over without binding
// them again, so the position recorded at the bind may be stale.
std::optional<std::uint32_t> cell_position(ListViewState& state, GtkWidget* cell) {
  GRef<GObject> item;
  {
    auto tracked = state.tracked.borrow();
    if (auto found = tracked->find(cell); found != tracked->end()) item = found->second.lock();
  }
  if (!item) return list_records().row_positions.lookup(cell);
  const guint position = gtk_list_item_get_position(GTK_LIST_ITEM(item.get()));
  if (position == GTK_INVALID_LIST_POSITION) return std::nullopt;
  return std::uint32_t{position};
}

void on_setup(const SharedState& state, GtkListItem* item) {
  GtkWidget* cell = new_frame_cell();
  GRef<GObject> held = GRef<GObject>::retain(G_OBJECT(cell));
  if (state->reorderable) {
    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_MOVE);
    qor_core::connect(
        source, "prepare", static_cast<GdkContentProvider*>(nullptr),
        [state](GtkDragSource* drag, double x, double y) -> GdkContentProvider* {
          GtkWidget* host = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(drag));
          const auto position = cell_position(*state, host);
          if (!position) return nullptr;
          // The list's row drag guard: rows it disables (section headers) stay where they are.
          const SharedDescription description = state->current();
          if (description && row_disabled(*description, *position)) return nullptr;
          DragState begun{GWeak<GObject>(state->view.lock().get()), *position};
          if (description && description->key_at) begun.key = (*description->key_at)(*position);
          *list_records().drag_state.borrow_mut() = std::move(begun);
          const auto icon = GRef<GdkPaintable>::adopt(gtk_widget_paintable_new(host));
          gtk_drag_source_set_icon(drag, icon.get(), nearest_pixel(std::trunc(x)),
                                   nearest_pixel(std::trunc(y)));
          return gdk_content_provider_new_typed(G_TYPE_UINT64, std::uint64_t{*position});
        });
    qor_core::connect(source, "drag-begin",
                      [](GtkDragSource* self, GdkDrag* drag) { row_drag_begun(self, drag); });
    qor_core::connect(source, "drag-end", [](GtkDragSource*, GdkDrag*, gboolean) {
      // Cleared after the borrow: the watch it holds lets go of its signals as it goes.
      std::optional<DragState> ended = std::exchange(*list_records().drag_state.borrow_mut(), {});
    });
    gtk_widget_add_controller(cell, GTK_EVENT_CONTROLLER(source));
  }
  {
    auto setup = state->setup.borrow_mut();
    (*setup)[item] = held;
  }
  state->blank_cells.insert(cell);
  gtk_list_item_set_child(item, cell);
}

// How many torn-down cells wait for a row set up in the same change.
constexpr std::size_t kMostParkedCells = 4;

void flush_parked_cells(ListViewState& state) {
  state.parked_flush_posted = false;
  for (ListViewState::ParkedCell& parked : std::exchange(state.parked_cells, {})) {
    if (parked.description->remove_row) (*parked.description->remove_row)(parked.cell.get());
  }
}

// Keeps a torn-down cell, its row released, for a row GTK sets up before the next idle (a delete
// tears the deleted row's cell down and sets one up for the row that comes into view): false
// when it is not kept, and the caller removes its row.
bool park_cell(const SharedState& state, GRef<GObject> cell, SharedDescription description) {
  if (state->parked_cells.size() >= kMostParkedCells) return false;
  state->parked_cells.push_back({std::move(cell), std::move(description)});
  if (!std::exchange(state->parked_flush_posted, true)) {
    post_idle_task([weak = std::weak_ptr<ListViewState>(state)] {
      if (const SharedState held = weak.lock()) flush_parked_cells(*held);
    });
  }
  return true;
}

// The cell `item` shows its row in: in place of the blank cell its setup gave it, a parked cell
// of the same description, whose row is built already and is only bound again.
GtkWidget* cell_to_fill(ListViewState& state, const SharedDescription& description,
                        GtkListItem* item, GtkWidget* cell) {
  if (!state.blank_cells.contains(cell)) return cell;
  auto& parked = state.parked_cells;
  const auto found =
      std::find_if(parked.begin(), parked.end(), [&](const ListViewState::ParkedCell& candidate) {
        return candidate.description == description;
      });
  if (found == parked.end()) return cell;
  GRef<GObject> reused = std::move(found->cell);
  parked.erase(found);
  state.blank_cells.erase(cell);
  {
    auto setup = state.setup.borrow_mut();
    (*setup)[item] = reused;  // the list item holds the blank cell until it shows this one
  }
  gtk_list_item_set_child(item, GTK_WIDGET(reused.get()));
  return GTK_WIDGET(reused.get());
}

// Whether `cell` shows the tree's row for `item` now.
bool still_bound(ListViewState& state, GtkWidget* cell, GtkListItem* item) {
  auto tracked = state.tracked.borrow();
  const auto found = tracked->find(cell);
  return found != tracked->end() && found->second.lock().get() == G_OBJECT(item);
}

void on_bind(ListViewState& state, GtkListItem* item) {
  GtkWidget* cell = gtk_list_item_get_child(item);
  if (cell == nullptr) return;
  if (state.reselecting && still_bound(state, cell, item)) return;
  if (state.splicing) {
    state.deferred_binds.push_back(GRef<GObject>::retain(G_OBJECT(item)));
    return;
  }
  // GTK may bind a row deferred during the change again once it is over (the selection set
  // after it does): that bind fills it, and the deferred one would only fill it twice.
  std::erase_if(state.deferred_binds,
                [item](const GRef<GObject>& deferred) { return deferred.get() == G_OBJECT(item); });
  const SharedDescription description = state.current();
  if (!description) return;
  fill_row(state, *description, item, cell_to_fill(state, description, item, cell),
           gtk_list_item_get_position(item));
}

// The tree's row leaves the cell.
void release_cell(ListViewState& state, GtkWidget* cell) {
  forget_tracked(state, cell);
  const SharedDescription description = state.current();
  if (description && description->release_row) (*description->release_row)(G_OBJECT(cell));
}

void on_unbind(ListViewState& state, GtkListItem* item) {
  GtkWidget* cell = gtk_list_item_get_child(item);
  if (cell == nullptr) return;
  // Bound again at once to the same item: the row stays.
  if (state.reselecting && still_bound(state, cell, item)) return;
  if (state.splicing) {
    state.deferred_unbinds.push_back(GRef<GObject>::retain(G_OBJECT(item)));
    return;
  }
  release_cell(state, cell);
}

// Releases a row whose unbind waited for the end of a change, once: true when one waited.
bool release_deferred_unbind(ListViewState& state, GtkListItem* item) {
  const auto waiting = std::find_if(
      state.deferred_unbinds.begin(), state.deferred_unbinds.end(),
      [item](const GRef<GObject>& held) { return held.get() == G_OBJECT(item); });
  if (waiting == state.deferred_unbinds.end()) return false;
  state.deferred_unbinds.erase(waiting);
  if (GtkWidget* cell = gtk_list_item_get_child(item)) release_cell(state, cell);
  return true;
}

void on_teardown(const SharedState& shared, GtkListItem* item) {
  ListViewState& state = *shared;
  GRef<GObject> cell;
  {
    auto setup = state.setup.borrow_mut();
    if (auto found = setup->find(item); found != setup->end()) {
      cell = std::move(found->second);
      setup->erase(found);
    }
  }
  if (!cell) return;
  // Torn down while a change went in: its row is released before the cell goes.
  (void)release_deferred_unbind(state, item);
  GtkWidget* host = GTK_WIDGET(cell.get());
  forget_tracked(state, host);
  forget_item_record(host);
  release_before_removal(host);
  gtk_list_item_set_child(item, nullptr);
  const bool blank = state.blank_cells.erase(host) > 0;
  const SharedDescription description = state.current();
  if (!description || !description->remove_row) return;
  if (!blank && park_cell(shared, cell, description)) return;
  (*description->remove_row)(cell.get());
}

template <class F>
void connect_item_handler(GtkListItemFactory* factory, const char* signal, const SharedState& state,
                          F step) {
  qor_core::connect(factory, signal, [state, step](GtkSignalListItemFactory*, GObject* object) {
    if (!GTK_IS_LIST_ITEM(object)) return;
    step(state, GTK_LIST_ITEM(object));
  });
}

GtkListItemFactory* new_row_factory(const SharedState& state) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  connect_item_handler(factory, "setup", state, on_setup);
  connect_item_handler(factory, "bind", state,
                       [](const SharedState& s, GtkListItem* item) { on_bind(*s, item); });
  connect_item_handler(factory, "unbind", state,
                       [](const SharedState& s, GtkListItem* item) { on_unbind(*s, item); });
  connect_item_handler(factory, "teardown", state, on_teardown);
  return factory;
}

// Puts the previous selection back after the veto refused a row.
void restore_selection(const std::weak_ptr<ListViewState>& weak) {
  post_idle_task([weak] {
    const SharedState state = weak.lock();
    if (!state) return;
    select_quietly(*state, state->last_selected < 0 ? GTK_INVALID_LIST_POSITION
                                                    : static_cast<guint>(state->last_selected));
  });
}

// The row at `position` of the native list as the core counts its rows: the row changes queued
// for the next frame have already moved them there. None for a row one of them removes.
std::optional<guint> queued_position(const ListViewState& state, guint position) {
  std::uint64_t at = position;
  for (const qor_core::ListUpdate::Splice& splice : state.pending_splices) {
    if (at < splice.position) continue;
    if (at < splice.position + splice.removed) return std::nullopt;
    at = at - splice.removed + splice.added;
  }
  return static_cast<guint>(at);
}

void on_selected(const SharedState& state, GtkSingleSelection* selection) {
  if (state->suppress) return;
  // A pick made before the list showed the core's latest change (a click whose press ended an
  // edit that moved the rows) names the row the user saw.
  const guint shown = gtk_single_selection_get_selected(selection);
  const guint position = shown == GTK_INVALID_LIST_POSITION
                             ? shown
                             : queued_position(*state, shown).value_or(GTK_INVALID_LIST_POSITION);
  const SharedDescription description = state->current();
  if (position != GTK_INVALID_LIST_POSITION && description &&
      row_disabled(*description, position)) {
    restore_selection(state);
    return;
  }
  state->last_selected = position == GTK_INVALID_LIST_POSITION ? -1 : std::int64_t{position};
  emit_event(state->node,
             qor_core::TreeEvent::Selected{position == GTK_INVALID_LIST_POSITION
                                               ? std::numeric_limits<std::uint64_t>::max()
                                               : std::uint64_t{position}});
}

// The rows removed from or moved in the model as the native list's own edit did.
void queue_local_edit(const SharedState& state, const ListCallbacks& description,
                      std::vector<qor_core::ListUpdate::Splice> splices) {
  // A sectioned list's positions count headers that the edit may shift: it reads its rows again.
  if (description.is_header) {
    queue_list_reload(state);
    return;
  }
  for (const auto& splice : splices) queue_list_splice(state, splice);
}

// The Delete key removes the selected row when the list lets its rows be deleted and the
// guard allows it.
bool delete_selected_row(const SharedState& state) {
  const GRef<GObject> selection = state->selection.lock();
  const SharedDescription description = state->current();
  if (!selection || !description || !description->delete_guard || !description->deleter) {
    return false;
  }
  const guint position = gtk_single_selection_get_selected(GTK_SINGLE_SELECTION(selection.get()));
  if (position == GTK_INVALID_LIST_POSITION || row_disabled(*description, position)) return false;
  const qor_core::DeleteVerdict verdict = (*description->delete_guard)(position);
  if (!verdict.allowed) return false;
  (*description->deleter)(position, verdict.value);
  queue_local_edit(state, *description, {{position, 1, 0}});
  return true;
}

void connect_delete_key(const SharedState& state, GtkWidget* view) {
  GtkEventController* keys = gtk_event_controller_key_new();
  qor_core::connect(
      keys, "key-pressed", gboolean{FALSE},
      [weak = std::weak_ptr<ListViewState>(state)](GtkEventControllerKey*, guint keyval, guint,
                                                   GdkModifierType modifiers) -> gboolean {
        const bool plain = (modifiers & gtk_accelerator_get_default_mod_mask()) == 0;
        if (!plain || (keyval != GDK_KEY_Delete && keyval != GDK_KEY_KP_Delete)) {
          return FALSE;
        }
        const SharedState held = weak.lock();
        return held && delete_selected_row(held) ? TRUE : FALSE;
      });
  gtk_widget_add_controller(view, keys);
}

GtkSelectionModel* new_selection(const SharedState& state, GListModel* model, bool selectable) {
  if (!selectable) return GTK_SELECTION_MODEL(gtk_no_selection_new(model));
  GtkSingleSelection* selection = gtk_single_selection_new(model);
  gtk_single_selection_set_autoselect(selection, FALSE);
  gtk_single_selection_set_can_unselect(selection, TRUE);
  // Autoselect off leaves nothing selected; the record starts the same.
  gtk_single_selection_set_selected(selection, GTK_INVALID_LIST_POSITION);
  state->selection.set(G_OBJECT(selection));
  qor_core::connect(selection, "notify::selected",
                    [state](GtkSingleSelection* s, GParamSpec*) { on_selected(state, s); });
  return GTK_SELECTION_MODEL(selection);
}

void connect_drop_target(const SharedState& state, GtkWidget* view) {
  GtkDropTarget* target = gtk_drop_target_new(G_TYPE_UINT64, GDK_ACTION_MOVE);
  qor_core::connect(target, "motion", GdkDragAction{},
                    [state](GtkDropTarget*, double, double y) -> GdkDragAction {
                      return list_drop_target(*state, y) ? GDK_ACTION_MOVE : GdkDragAction{};
                    });
  qor_core::connect(target, "drop", gboolean{FALSE},
                    [state](GtkDropTarget*, const GValue*, double, double y) -> gboolean {
                      std::optional<std::uint64_t> from;
                      if (const auto& drag = *list_records().drag_state.borrow())
                        from = drag->index;
                      if (!from) return FALSE;
                      const std::optional<std::uint64_t> to = list_drop_target(*state, y);
                      if (!to) return FALSE;
                      const SharedDescription description = state->current();
                      if (*to != *from && description) {
                        if (description->move) (*description->move)(*from, *to);
                        queue_local_edit(state, *description, {{*from, 1, 0}, {*to, 0, 1}});
                      }
                      return TRUE;
                    });
  gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(target));
}

// Whether the changes, in order, take out the row at `position`.
bool takes_out(std::uint64_t position, const std::vector<qor_core::ListUpdate::Splice>& splices) {
  for (const auto& splice : splices) {
    if (position < splice.position) continue;
    if (position < splice.position + splice.removed) return true;
    position = position - splice.removed + splice.added;
  }
  return false;
}

// Whether `item`'s cell, bound again during a change, still shows the row of the key it showed,
// wherever the change moved it: the row it holds is bound again as it is, not let go first.
bool shows_its_key_still(ListViewState& state, const ListCallbacks& description,
                         GtkListItem* item) {
  GtkWidget* cell = gtk_list_item_get_child(item);
  const guint position = gtk_list_item_get_position(item);
  if (cell == nullptr || gtk_list_item_get_item(item) == nullptr ||
      position == GTK_INVALID_LIST_POSITION || !description.key_at || description.is_header ||
      !still_bound(state, cell, item)) {
    return false;
  }
  std::optional<std::uint64_t> shown;
  {
    auto keys = state.shown_keys.borrow();
    if (auto found = keys->find(cell); found != keys->end()) shown = found->second;
  }
  return shown && shown == (*description.key_at)(position);
}

// Whether `item`'s cell, bound again during a change, shows what it showed before it: the same
// list item, at the same position, with the row of the same key there.
bool shows_its_row_still(ListViewState& state, const ListCallbacks& description,
                         GtkListItem* item) {
  return shows_its_key_still(state, description, item) &&
         list_records().row_positions.lookup(gtk_list_item_get_child(item)) ==
             gtk_list_item_get_position(item);
}

// Hands the queued changes to the model; false when they do not add up to the bound count (the
// caller reloads). Rows GTK binds meanwhile are bound after the last change, at their positions
// then.
bool apply_splices(ListViewState& state, const std::vector<qor_core::ListUpdate::Splice>& splices) {
  const GRef<GObject> model = state.model.lock();
  const SharedDescription description = state.current();
  if (!model || !description || !description->item_count) return false;
  GListModel* rows = G_LIST_MODEL(model.get());
  const GRef<GObject> selection = state.selection.lock();
  bool whole = true;
  KeptFocus focus(state, [&](std::uint64_t position) { return takes_out(position, splices); });
  {
    Suppressed quiet(state, static_cast<bool>(selection));
    state.splicing = true;
    std::vector<const char*> blanks;
    for (const auto& splice : splices) {
      const std::uint64_t count = g_list_model_get_n_items(rows);
      if (splice.position > count || splice.removed > count - splice.position ||
          splice.added > std::numeric_limits<guint>::max() - count) {
        whole = false;
        break;
      }
      blanks.assign(splice.added, "");
      blanks.push_back(nullptr);
      gtk_string_list_splice(GTK_STRING_LIST(model.get()), static_cast<guint>(splice.position),
                             static_cast<guint>(splice.removed), blanks.data());
    }
    state.splicing = false;
    // The record moved the selection along as each change came; a selection sent after the
    // changes has replaced it.
    if (selection) {
      const std::int64_t last = state.last_selected;
      const bool kept =
          last >= 0 && static_cast<std::uint64_t>(last) < g_list_model_get_n_items(rows);
      select_quietly(state, kept ? static_cast<guint>(last) : GTK_INVALID_LIST_POSITION);
    }
  }
  std::vector<GRef<GObject>> deferred = std::exchange(state.deferred_binds, {});
  // A row moved (a drag, the undo of one) keeps the focus where it landed; a deleted one leaves it
  // to the row in its place.
  focus.give_back(state, g_list_model_get_n_items(rows),
                  spliced_focus(splices, focus.taken_from()));
  whole = whole && g_list_model_get_n_items(rows) == (*description->item_count)();
  // GTK binds a row once per change that moves it (a move is a removal and an insertion), and
  // every row after a change once more: each is filled once, at its position after the last
  // change, and a row that ends where it was, showing the same row, is not filled at all.
  std::unordered_set<GObject*> kept;
  // Rows the change moved that show the same key where they landed: they keep their row, built
  // and laid out as it was, and only learn where they are now.
  std::unordered_set<GObject*> moved;
  if (whole) {
    for (const GRef<GObject>& held : deferred) {
      auto* item = GTK_LIST_ITEM(held.get());
      if (shows_its_row_still(state, *description, item)) {
        kept.insert(held.get());
      } else if (shows_its_key_still(state, *description, item)) {
        moved.insert(held.get());
      }
    }
  }
  for (const GRef<GObject>& held : std::exchange(state.deferred_unbinds, {})) {
    if (kept.contains(held.get()) || moved.contains(held.get())) continue;
    if (GtkWidget* cell = gtk_list_item_get_child(GTK_LIST_ITEM(held.get()))) {
      release_cell(state, cell);
    }
  }
  if (!whole) return false;
  std::unordered_set<GObject*> filled;
  for (const GRef<GObject>& held : deferred) {
    auto* item = GTK_LIST_ITEM(held.get());
    GtkWidget* cell = gtk_list_item_get_child(item);
    const guint position = gtk_list_item_get_position(item);
    if (cell == nullptr || gtk_list_item_get_item(item) == nullptr ||
        position == GTK_INVALID_LIST_POSITION || kept.contains(held.get()) ||
        !filled.insert(held.get()).second) {
      continue;
    }
    if (moved.contains(held.get())) {
      move_row(state, cell, position);
      continue;
    }
    fill_row(state, *description, item, cell_to_fill(state, description, item, cell), position);
  }
  return true;
}

}  // namespace

void sync_list_rows(ListViewState& state) {
  state.sync_posted = false;
  forget_awaited_row(state);
  const bool reload = std::exchange(state.reload_pending, false);
  const std::vector<qor_core::ListUpdate::Splice> splices =
      std::exchange(state.pending_splices, {});
  if (reload || !apply_splices(state, splices)) refresh_list_view(state);
  pinned_rows_changed(state);
}

namespace {

// Row changes, and a reload of every row (as a new filter gives), go into the frame that shows
// the rest of their change: the rows a keystroke filters show in the frame after it.
void post_sync(const SharedState& state) {
  if (std::exchange(state->sync_posted, true)) return;
  const GRef<GObject> view = state->view.lock();
  post_frame_step(view ? GTK_WIDGET(view.get()) : nullptr, FrameStep::ListRowChanges,
                  [weak = std::weak_ptr<ListViewState>(state)] {
                    const SharedState held = weak.lock();
                    if (held && held->sync_posted) sync_list_rows(*held);
                  });
}

// Appends `count` empty strings at `at`, or removes the items from `at` on.
void resize_model(GtkStringList* model, guint current, guint wanted) {
  if (current < wanted) {
    std::vector<const char*> empty(wanted - current, "");
    empty.push_back(nullptr);
    gtk_string_list_splice(model, current, 0, empty.data());
  } else if (wanted < current) {
    gtk_string_list_splice(model, wanted, current - wanted, nullptr);
  }
}

}  // namespace

void install_list_css_once(std::string_view css) {
  {
    auto installed = leaf_records().installed_css.borrow_mut();
    if (!installed->emplace(css).second) return;
  }
  add_display_css(css);
}

void set_row_interactive(GtkListItem* item, bool interactive) {
  gtk_list_item_set_selectable(item, interactive);
  gtk_list_item_set_activatable(item, interactive);
  // Newer GTK versions let a row refuse the focus too.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(item), "focusable") != nullptr) {
    g_object_set(item, "focusable", static_cast<gboolean>(interactive), nullptr);
  }
}

namespace {

// Sorts list items with their cells by position, reading each position once.
void sort_by_position(std::vector<std::pair<GRef<GObject>, GtkWidget*>>& rows) {
  std::vector<std::pair<guint, std::size_t>> order;
  order.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    order.emplace_back(gtk_list_item_get_position(GTK_LIST_ITEM(rows[i].first.get())), i);
  }
  std::sort(order.begin(), order.end());
  std::vector<std::pair<GRef<GObject>, GtkWidget*>> sorted;
  sorted.reserve(rows.size());
  for (const auto& [position, index] : order) sorted.push_back(std::move(rows[index]));
  rows = std::move(sorted);
}

}  // namespace

bool row_on_screen(GtkWidget* row) {
  // Rows GTK keeps past the visible ones are hidden from their parent with stale positions.
  return row != nullptr && gtk_widget_get_child_visible(row);
}

std::vector<std::pair<GRef<GObject>, GtkWidget*>> bound_rows(ListViewState& state) {
  std::vector<std::pair<GRef<GObject>, GtkWidget*>> rows;
  {
    auto tracked = state.tracked.borrow();
    rows.reserve(tracked->size());
    for (const auto& [cell, item] : *tracked) {
      if (GRef<GObject> held = item.lock()) rows.emplace_back(std::move(held), cell);
    }
  }
  sort_by_position(rows);
  return rows;
}

namespace {

// The list items that show a row now, with their cells, sorted by position.
std::vector<std::pair<GRef<GObject>, GtkWidget*>> shown_rows(ListViewState& state) {
  std::vector<std::pair<GRef<GObject>, GtkWidget*>> rows;
  {
    auto setup = state.setup.borrow();
    rows.reserve(setup->size());
    for (const auto& [item, cell] : *setup) {
      if (gtk_list_item_get_item(item) == nullptr || gtk_list_item_get_child(item) == nullptr) {
        continue;
      }
      rows.emplace_back(GRef<GObject>::retain(G_OBJECT(item)), gtk_list_item_get_child(item));
    }
  }
  sort_by_position(rows);
  return rows;
}

}  // namespace

void refresh_list_view(ListViewState& state) {
  const GRef<GObject> model = state.model.lock();
  if (!model) return;
  const SharedDescription description = state.current();
  const std::uint64_t count =
      description && description->item_count ? (*description->item_count)() : 0;
  const guint wanted =
      static_cast<guint>(std::min<std::uint64_t>(count, std::numeric_limits<guint>::max() - 1));
  const GRef<GObject> selection = state.selection.lock();
  const guint shown = g_list_model_get_n_items(G_LIST_MODEL(model.get()));
  const bool rebind = std::exchange(state.rebind_pending, false);
  KeptFocus focus(state, [wanted](std::uint64_t position) { return position >= wanted; });
  {
    Suppressed quiet(state, static_cast<bool>(selection));
    // Rows GTK binds while the model changes are not bound twice; rows it bound before the list
    // had a description are bound now.
    const auto rows = shown_rows(state);
    GtkStringList* strings = GTK_STRING_LIST(model.get());
    resize_model(strings, shown, wanted);
    if (description) {
      for (const auto& [item, cell] : rows) {
        const guint position = gtk_list_item_get_position(GTK_LIST_ITEM(item.get()));
        if (position >= wanted) continue;
        // A row that shows the row of the key at its place still keeps what it shows, and its
        // size: binding it again would only measure it again.
        if (!rebind && shows_its_row_still(state, *description, GTK_LIST_ITEM(item.get()))) {
          continue;
        }
        fill_row(state, *description, GTK_LIST_ITEM(item.get()), cell, position);
        gtk_widget_queue_resize(cell);
      }
    }
    if (selection) {
      const std::int64_t last = state.last_selected;
      const bool kept = last >= 0 && static_cast<std::uint64_t>(last) < wanted;
      if (!kept) state.last_selected = -1;
      select_quietly(state, kept ? static_cast<guint>(last) : GTK_INVALID_LIST_POSITION);
    }
  }
  focus.give_back(state, wanted, wanted);
}

std::optional<std::uint64_t> list_drop_target(ListViewState& state, double y) {
  std::optional<std::uint64_t> from;
  std::optional<std::uint64_t> dragged_key;
  {
    const auto& drag = *list_records().drag_state.borrow();
    if (!drag) return std::nullopt;
    const GRef<GObject> source = drag->source.lock();
    const GRef<GObject> view = state.view.lock();
    if (!source || source.get() != view.get()) return std::nullopt;
    from = drag->index;
    dragged_key = drag->key;
  }
  const GRef<GObject> view = state.view.lock();
  const SharedDescription description = state.current();
  if (!description || !description->item_count || !description->reorder_guard) return std::nullopt;
  // Rows added or taken out under the drag (a change from elsewhere) put another row where the
  // dragged one was: nothing is dropped rather than the wrong row moved.
  if (dragged_key && (!description->key_at || (*description->key_at)(*from) != dragged_key)) {
    return std::nullopt;
  }
  const std::uint64_t count = (*description->item_count)();
  std::vector<BoundRowSpan> spans;
  for (const auto& [item, cell] : bound_rows(state)) {
    GtkWidget* row = gtk_widget_get_parent(cell);
    graphene_rect_t bounds;
    if (!row_on_screen(row) || !gtk_widget_compute_bounds(row, GTK_WIDGET(view.get()), &bounds)) {
      continue;
    }
    spans.push_back({gtk_list_item_get_position(GTK_LIST_ITEM(item.get())), bounds.origin.y,
                     bounds.size.height});
  }
  GtkAdjustment* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view.get()));
  const double value = adjustment != nullptr ? gtk_adjustment_get_value(adjustment) : 0.0;
  const std::optional<std::uint64_t> candidate =
      drop_candidate(count, spans, y, value, state.drop_row_height);
  if (!candidate) return std::nullopt;
  return (*description->reorder_guard)(*from, *candidate);
}

GtkWidget* build_list_view(qor::AnyRef props, std::uint64_t node) {
  const auto* p = props.get_if<qor_core::ListProps>();
  if (p == nullptr) return nullptr;
  auto state = std::make_shared<ListViewState>();
  state->node = node;
  state->reorderable = p->reorderable;
  if (p->row_height.fixed()) {
    state->row_height = std::max(p->row_height.value, 1.0);
    state->drop_row_height = p->row_height.value;
  } else {
    state->row_height = state->drop_row_height = kEstimatedRowHeight;
  }
  GtkStringList* model = gtk_string_list_new(nullptr);
  state->model.set(G_OBJECT(model));
  GtkSelectionModel* selection = new_selection(state, G_LIST_MODEL(model), p->selectable);
  GtkWidget* view = gtk_list_view_new(selection, new_row_factory(state));
  label_with_text_key(view, "qor_list");  // until the application names it
  name_rows_as_bound(view);
  state->view.set(G_OBJECT(view));
  install_list_css_once(kListCss);
  follow_style_for_rows();
  gtk_widget_add_css_class(view, "qor-list");
  gtk_list_view_set_single_click_activate(GTK_LIST_VIEW(view), FALSE);
  qor_core::connect(view, "activate", [node](GtkListView*, guint position) {
    emit_event(node, qor_core::TreeEvent::RowActivated{position});
  });
  if (p->separators == qor_core::ListSeparators::On) {
    install_list_css_once(kListSeparatorCss);
    gtk_widget_add_css_class(view, "qor-separators");
  }
  GtkWidget* scrolled = new_row_scroller(view, state->scrolled);
  GtkWidget* outer = scrolled;
  if (p->sectioned) {
    outer = setup_pinned_list(state, scrolled);
  } else {
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    qor_core::connect(adjustment, "value-changed", [state](GtkAdjustment* a) {
      const SharedDescription description = state->current();
      if (!description || !description->first_visible) return;
      const std::uint64_t count = description->item_count ? (*description->item_count)() : 0;
      (*description->first_visible)(
          first_row_at(gtk_adjustment_get_value(a), state->row_height, count));
    });
  }
  state->outer.set(G_OBJECT(outer));
  if (p->reorderable) connect_drop_target(state, view);
  if (p->deletable) connect_delete_key(state, view);
  make_single_tab_stop(view);
  list_records().list_states.insert(outer, state);
  return outer;
}

void bind_list_view(GtkWidget* widget, ListCallbacks callbacks) {
  // The core hears about the top row at once.
  if (callbacks.first_visible) (*callbacks.first_visible)(0);
  const SharedState state = list_view_state(widget);
  if (!state) return;
  SharedDescription replaced;  // dropped after the borrow
  {
    auto slot = state->description.borrow_mut();
    replaced = std::exchange(*slot, std::make_shared<const ListCallbacks>(std::move(callbacks)));
  }
  queue_list_reload(state, true);
}

void select_quietly(ListViewState& state, guint position) {
  const GRef<GObject> selection = state.selection.lock();
  if (!selection) return;
  const bool suppressed = std::exchange(state.suppress, true);
  const bool reselecting = std::exchange(state.reselecting, true);
  gtk_single_selection_set_selected(GTK_SINGLE_SELECTION(selection.get()), position);
  state.reselecting = reselecting;
  state.suppress = suppressed;
}

void queue_list_splice(const SharedState& state, const qor_core::ListUpdate::Splice& splice) {
  rows_changing(state);
  // The selected row moves with the change, or goes with it.
  if (const std::int64_t last = state->last_selected; last >= 0) {
    const auto selected = static_cast<std::uint64_t>(last);
    if (selected >= splice.position + splice.removed) {
      state->last_selected = last + static_cast<std::int64_t>(splice.added) -
                             static_cast<std::int64_t>(splice.removed);
    } else if (selected >= splice.position) {
      state->last_selected = -1;
    }
  }
  if (!state->reload_pending) state->pending_splices.push_back(splice);
  post_sync(state);
}

void queue_list_reload(const SharedState& state, bool rebind) {
  rows_changing(state);
  state->reload_pending = true;
  state->rebind_pending = state->rebind_pending || rebind;
  state->pending_splices.clear();
  post_sync(state);
}

std::shared_ptr<ListViewState> list_view_state(GtkWidget* outer) {
  return list_records().list_states.lookup(outer).value_or(nullptr);
}

GtkWidget* new_row_scroller(GtkWidget* view, qor_core::GWeak<GObject>& record) {
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_widget_set_vexpand(scrolled, TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), view);
  record.set(G_OBJECT(scrolled));
  return scrolled;
}

}  // namespace qor_toolkit_gtk
