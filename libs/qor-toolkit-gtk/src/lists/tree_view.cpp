// Native tree views: a GtkListView over a GtkTreeListModel of row keys, rows hosted in QorCells
// under expanders, and the expansion and selection the core owns mirrored onto the models.
#include <adwaita.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "backend/gtk_owned.hpp"
#include "backend/registry_accessors.hpp"
#include "conversions/native_conversions.hpp"
#include "corrections/decoration_names.hpp"
#include "corrections/list_tab_stop.hpp"
#include "input/deferred_tasks.hpp"
#include "layout/qor_cell.hpp"
#include "lists/list_records.hpp"
#include "lists/list_views.hpp"
#include "menus/menu_model.hpp"
#include "menus/menu_records.hpp"
#include "qor/function.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::TreeViewCallbacks;
using TreeShared = std::shared_ptr<TreeViewState>;

// Sets the tree's syncing flag for its scope.
class TreeSyncing {
 public:
  // The flag is a plain bool, not a count, so these scopes must not nest: the end of an inner one
  // would clear it while the outer still runs. The two tree syncs each open their own, one after
  // the other. While it is set, the expansion and selection handlers return without reporting.
  explicit TreeSyncing(TreeViewState& state) : state_(state) { state_.syncing = true; }
  ~TreeSyncing() { state_.syncing = false; }
  TreeSyncing(const TreeSyncing&) = delete;
  TreeSyncing& operator=(const TreeSyncing&) = delete;

 private:
  TreeViewState& state_;
};

// Model items are the string objects build_children_model appended, each a key in decimal. A null
// item, another type or text that is no number gives none, and callers skip that row.
std::optional<std::uint64_t> key_of_item(gpointer item) {
  if (item == nullptr || !GTK_IS_STRING_OBJECT(item)) return std::nullopt;
  const char* text = gtk_string_object_get_string(GTK_STRING_OBJECT(item));
  return parse_row_key_text(text != nullptr ? text : "");
}

// GTK returns the row's item with a reference of its own, which adopt takes over and drops at the
// end; the key is a plain number and outlives it.
std::optional<std::uint64_t> key_of_row(GtkTreeListRow* row) {
  const auto item =
      qor_core::GRef<GObject>::adopt(static_cast<GObject*>(gtk_tree_list_row_get_item(row)));
  return key_of_item(item.get());
}

// child_count is asked only when has_children is not bound. With neither, every row is a leaf.
bool has_children(const TreeViewCallbacks& description, std::uint64_t key) {
  if (description.has_children) return (*description.has_children)(key);
  return description.child_count && (*description.child_count)(key) > 0;
}

// The create function of the tree list model: the children of a row that can have some.
GListModel* create_child_model(gpointer item, gpointer data) {
  // GTK calls this from C code, through which a C++ exception must not unwind.
  return qor::ffi_guard(static_cast<GListModel*>(nullptr), [&]() -> GListModel* {
    const std::optional<std::uint64_t> key = key_of_item(item);
    if (!key) return nullptr;
    // The data is the weak pointer rebuild_tree_view allocated for this model. Being weak, it does
    // not keep the record alive; once the record is gone, rows asked about count as leaves.
    const TreeShared state = static_cast<std::weak_ptr<TreeViewState>*>(data)->lock();
    if (!state) return nullptr;
    const auto description = state->current();
    // Null tells GTK the row is a leaf for good. A row that has_children accepts but that counts
    // no children gets an empty list instead, and stays expandable.
    if (!description || !has_children(*description, *key)) return nullptr;
    return build_children_model(*description, *key);
  });
}

void free_state_ref(gpointer data) { delete static_cast<std::weak_ptr<TreeViewState>*>(data); }

// A list item's child is the expander and the row cell is the expander's child, as on_tree_setup
// nests them; null when the expander is not there.
GtkWidget* host_of(GtkListItem* item) {
  GtkWidget* expander = gtk_list_item_get_child(item);
  if (expander == nullptr || !GTK_IS_TREE_EXPANDER(expander)) return nullptr;
  return gtk_tree_expander_get_child(GTK_TREE_EXPANDER(expander));
}

void on_tree_setup(GtkListItem* item) {
  GtkWidget* expander = gtk_tree_expander_new();
  // Rows without an arrow keep its space free, so their content lines up with that of expandable
  // siblings.
  gtk_tree_expander_set_indent_for_icon(GTK_TREE_EXPANDER(expander), TRUE);
  GtkWidget* cell = new_frame_cell();
  gtk_widget_set_hexpand(cell, TRUE);
  gtk_tree_expander_set_child(GTK_TREE_EXPANDER(expander), cell);
  gtk_list_item_set_child(item, expander);
}

// Fills a recycled list item in steps: the expander gets its row, expansion is followed, then the
// cell gets its key, content and size callbacks. A row without a readable key stops after the
// first step; without a description, expansion is still followed but the cell is not filled.
void on_tree_bind(const TreeShared& state, GtkListItem* item) {
  GtkWidget* expander = gtk_list_item_get_child(item);
  GObject* object = static_cast<GObject*>(gtk_list_item_get_item(item));
  if (expander == nullptr || !GTK_IS_TREE_EXPANDER(expander) || object == nullptr ||
      !GTK_IS_TREE_LIST_ROW(object)) {
    return;
  }
  GtkTreeListRow* row = GTK_TREE_LIST_ROW(object);
  gtk_tree_expander_set_list_row(GTK_TREE_EXPANDER(expander), row);
  const std::optional<std::uint64_t> key = key_of_row(row);
  if (!key) return;
  const auto description = state->current();
  const bool header = description && description->is_header && (*description->is_header)(*key);
  set_row_interactive(item, !header);
  forget_item_handler(item);
  // Reports expansions made by the user; those made by sync_tree_expansion are skipped through the
  // syncing flag. The record's set is updated before the event goes out, so a later rebuild opens
  // the same rows again.
  const gulong handler = qor_core::connect(
      row, "notify::expanded",
      [weak = std::weak_ptr<TreeViewState>(state)](GtkTreeListRow* r, GParamSpec*) {
        const TreeShared held = weak.lock();
        if (!held || held->syncing) return;
        const std::optional<std::uint64_t> row_key = key_of_row(r);
        if (!row_key) return;
        const bool expanded = gtk_tree_list_row_get_expanded(r) != FALSE;
        if (expanded) {
          held->expanded.insert(*row_key);
        } else {
          held->expanded.erase(*row_key);
        }
        emit_event(held->node, qor_core::TreeEvent::RowExpanded{*row_key, expanded});
      });
  // The row object belongs to the model and can outlive its time in this list item. Remembering
  // the handler lets unbind disconnect it; otherwise a row bound a second time would report each
  // expansion twice.
  remember_item_handler(item, G_OBJECT(row), handler);
  GtkWidget* cell = host_of(item);
  if (cell == nullptr || !description) return;
  // row_menu_at recognises a row's cell by this entry, and on_tree_unbind takes it out again.
  list_records().row_keys.insert(cell, *key);
  if (description->realize_row) (*description->realize_row)(*key, G_OBJECT(cell));
  if (is_qor_cell(cell)) {
    // These callbacks come from the description current at this bind. A replaced description
    // reaches the cell when the rebuild binds its row again.
    CellWidthChanged width;
    if (state->fixed_row_height && description->row_size) {
      // The view fixes the row's height, so the tree lays the row out at that size.
      width = qor::share_fn<void(GtkWidget*, double)>(
          [fn = description->row_size, height = *state->fixed_row_height](GtkWidget* c, double w) {
            (*fn)(G_OBJECT(c), w, height);
          });
    } else if (description->row_width) {
      width = qor::share_fn<void(GtkWidget*, double)>(
          [fn = description->row_width](GtkWidget* c, double w) { (*fn)(G_OBJECT(c), w); });
    }
    CellMeasureHeight height;
    if (description->row_height) {
      height = qor::share_fn<double(GtkWidget*)>(
          [fn = description->row_height](GtkWidget* c) { return (*fn)(G_OBJECT(c)); });
    }
    set_cell_callbacks(cell, std::move(width), std::move(height));
  }
}

// Undoes a bind: the expansion handler goes first, then the expander lets go of its row, the key
// is removed and the cell is parked. The description asked to park it is the current one, which
// after bind_tree_view can be newer than the one that realized the row.
void on_tree_unbind(TreeViewState& state, GtkListItem* item) {
  forget_item_handler(item);
  GtkWidget* expander = gtk_list_item_get_child(item);
  if (expander != nullptr && GTK_IS_TREE_EXPANDER(expander)) {
    gtk_tree_expander_set_list_row(GTK_TREE_EXPANDER(expander), nullptr);
  }
  GtkWidget* cell = host_of(item);
  if (cell == nullptr) return;
  (void)list_records().row_keys.remove(cell);
  const auto description = state.current();
  if (description && description->park_row) (*description->park_row)(G_OBJECT(cell));
}

template <class F>
void connect_tree_item_handler(GtkListItemFactory* factory, const char* signal, F step) {
  qor_core::connect(factory, signal, [step](GtkSignalListItemFactory*, GObject* object) {
    if (!GTK_IS_LIST_ITEM(object)) return;
    step(GTK_LIST_ITEM(object));
  });
}

// The row keys of the selected rows, in model order.
std::vector<std::uint64_t> selected_keys(GtkSelectionModel* selection) {
  // Walks only the selected positions, in ascending order, and turns each into a key, since
  // positions shift as rows expand or collapse. With nothing selected the loop does not start and
  // the result is empty.
  std::vector<std::uint64_t> keys;
  const qor_core::GOwned<GtkBitset> set(gtk_selection_model_get_selection(selection));
  GtkBitsetIter iter;
  guint position = 0;
  for (bool more = gtk_bitset_iter_init_first(&iter, set.get(), &position); more;
       more = gtk_bitset_iter_next(&iter, &position)) {
    const GRef<GObject> item = list_model_item(G_LIST_MODEL(selection), position);
    if (item && GTK_IS_TREE_LIST_ROW(item.get())) {
      if (auto key = key_of_row(GTK_TREE_LIST_ROW(item.get()))) keys.push_back(*key);
    }
  }
  return keys;
}

// The secondary actions of the row under a point of the view: the menu its host's builder gives.
GtkWidget* row_menu_at(GtkWidget* view, double x, double y) {
  // Climbs from the innermost widget under the pointer to the nearest row cell. Empty space and
  // the expander's arrow lie outside any cell, so the climb ends at the view and there is no menu.
  GtkWidget* host = gtk_widget_pick(view, x, y, GTK_PICK_DEFAULT);
  while (host != nullptr && host != view && !list_records().row_keys.contains(host)) {
    host = gtk_widget_get_parent(host);
  }
  if (host == nullptr || host == view) return nullptr;
  const auto builder = menu_records().context_menu_builders.lookup(host);
  if (!builder || !*builder) return nullptr;
  // The builder is the row's: it gets the point in the row's own coordinates.
  double row_x = x;
  double row_y = y;
  if (!gtk_widget_translate_coordinates(view, host, x, y, &row_x, &row_y)) return nullptr;
  const std::vector<qor_core::MenuItem> items = (**builder)(row_x, row_y);
  // The popover is placed in the view's coordinates, unlike the builder's point. For a click at y
  // 130 on a cell whose top is at 88, the builder gets 42 and the popover 130.
  return items.empty() ? nullptr : new_popover_menu(view, items, x, y);
}

void connect_row_menus(GtkWidget* view) { add_context_gestures(view, &row_menu_at); }

void post_rebuild(const TreeShared& state) {
  post_idle_task([weak = std::weak_ptr<TreeViewState>(state)] {
    if (const TreeShared held = weak.lock()) rebuild_tree_view(held);
  });
}

}  // namespace

// from_chars takes no leading plus, so one is removed first: "+42" gives 42. Empty text, "+",
// "++1", "-1", "42x" and 18446744073709551616, one past the 64-bit range, give none.
std::optional<std::uint64_t> parse_row_key_text(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The caller owns the returned list. It is empty, not null, when child_count or child_at is not
// bound.
GListModel* build_children_model(const TreeViewCallbacks& description,
                                 std::optional<std::uint64_t> parent) {
  GtkStringList* list = gtk_string_list_new(nullptr);
  const std::size_t count = description.child_count ? (*description.child_count)(parent) : 0;
  for (std::size_t i = 0; i < count && description.child_at; ++i) {
    gtk_string_list_append(list, std::to_string((*description.child_at)(parent, i)).c_str());
  }
  return G_LIST_MODEL(list);
}

// Builds fresh models rather than editing the old ones. Expansion is restored before selection
// because the children of a collapsed row are not in the model and could not be selected.
void rebuild_tree_view(const std::shared_ptr<TreeViewState>& state) {
  const auto description = state->current();
  const GRef<GObject> view = state->view.lock();
  if (!description || !view) return;
  GListModel* root = build_children_model(*description, std::nullopt);
  // The first FALSE keeps the items GtkTreeListRows, which the expanders and key_of_row need; the
  // second leaves rows collapsed until sync_tree_expansion opens the wanted ones. The model takes
  // over the root list and frees the weak pointer through free_state_ref.
  GtkTreeListModel* tree =
      gtk_tree_list_model_new(root, FALSE, FALSE, create_child_model,
                              new std::weak_ptr<TreeViewState>(state), free_state_ref);
  state->tree_model.set(G_OBJECT(tree));
  GRef<GtkSelectionModel> selection;
  if (state->multi_selection) {
    selection = GRef<GtkSelectionModel>::adopt(
        GTK_SELECTION_MODEL(gtk_multi_selection_new(G_LIST_MODEL(tree))));
  } else {
    GtkSingleSelection* single = gtk_single_selection_new(G_LIST_MODEL(tree));
    // A new single selection picks the first row by itself. Autoselect is turned off, and the row
    // already picked is then cleared by setting the invalid position.
    gtk_single_selection_set_autoselect(single, FALSE);
    gtk_single_selection_set_can_unselect(single, TRUE);
    gtk_single_selection_set_selected(single, GTK_INVALID_LIST_POSITION);
    selection = GRef<GtkSelectionModel>::adopt(GTK_SELECTION_MODEL(single));
  }
  qor_core::connect(
      selection.get(), "selection-changed",
      [weak = std::weak_ptr<TreeViewState>(state)](GtkSelectionModel* model, guint, guint) {
        const TreeShared held = weak.lock();
        if (!held || held->syncing) return;
        emit_event(held->node, qor_core::TreeEvent::SelectionChanged{selected_keys(model)});
      });
  gtk_list_view_set_model(GTK_LIST_VIEW(view.get()), selection.get());
  sync_tree_expansion(*state);
  sync_tree_selection(*state);
}

// One pass is enough for nested rows. With 1 and 5 expanded and 5 a child of 1, step 0 opens row
// 1, which puts 5 at position 1, where the next step opens it. Keys under a collapsed parent are
// not reached but stay in the set.
void sync_tree_expansion(TreeViewState& state) {
  const GRef<GObject> model = state.tree_model.lock();
  if (!model) return;
  TreeSyncing quiet(state);
  GListModel* rows = G_LIST_MODEL(model.get());
  // Expanding a row inserts its children after it; the count is read again on every step.
  for (guint i = 0; i < g_list_model_get_n_items(rows); ++i) {
    const GRef<GObject> item = list_model_item(rows, i);
    if (!item || !GTK_IS_TREE_LIST_ROW(item.get())) continue;
    GtkTreeListRow* row = GTK_TREE_LIST_ROW(item.get());
    if (const std::optional<std::uint64_t> key = key_of_row(row)) {
      const bool wanted = state.expanded.contains(*key);
      if (gtk_tree_list_row_is_expandable(row) &&
          (gtk_tree_list_row_get_expanded(row) != FALSE) != wanted) {
        gtk_tree_list_row_set_expanded(row, wanted);
      }
    }
  }
}

// Replaces the model's selection with the record's keys. Selected rows inside collapsed parents
// are not in the model and are skipped; in a single selection, each match replaces the one before.
void sync_tree_selection(TreeViewState& state) {
  const GRef<GObject> view = state.view.lock();
  if (!view) return;
  GtkSelectionModel* selection = gtk_list_view_get_model(GTK_LIST_VIEW(view.get()));
  if (selection == nullptr) return;
  TreeSyncing quiet(state);
  gtk_selection_model_unselect_all(selection);
  GListModel* rows = G_LIST_MODEL(selection);
  const guint count = g_list_model_get_n_items(rows);
  for (guint i = 0; i < count; ++i) {
    const GRef<GObject> item = list_model_item(rows, i);
    if (!item || !GTK_IS_TREE_LIST_ROW(item.get())) continue;
    const std::optional<std::uint64_t> key = key_of_row(GTK_TREE_LIST_ROW(item.get()));
    if (key &&
        std::find(state.selected.begin(), state.selected.end(), *key) != state.selected.end()) {
      gtk_selection_model_select_item(selection, i, FALSE);
    }
  }
}

GtkWidget* build_tree_view(qor::AnyRef props, std::uint64_t node) {
  const auto* tree_props = props.get_if<qor_core::TreeProps>();
  if (tree_props == nullptr) return nullptr;
  auto state = std::make_shared<TreeViewState>();
  state->node = node;
  if (tree_props->row_height.fixed()) {
    // Heights below 1 are raised to it: 0.4 becomes 1, while 28 stays 28.
    state->fixed_row_height = std::max(1.0, tree_props->row_height.value);
  }
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  connect_tree_item_handler(factory, "setup", on_tree_setup);
  // The factory's handlers hold the record strongly while the record holds its widgets weakly, so
  // the two form no cycle.
  connect_tree_item_handler(factory, "bind", [state](GtkListItem* item) {
    on_tree_bind(state, item);
    // The expander makes its arrow as it is bound; a row out of view is looked at now, as the
    // list does not walk its rows when shown.
    if (GtkWidget* expander = gtk_list_item_get_child(item)) {
      GtkWidget* row = gtk_widget_get_parent(expander);
      name_row_decorations(row != nullptr ? row : expander);
    }
  });
  connect_tree_item_handler(factory, "unbind",
                            [state](GtkListItem* item) { on_tree_unbind(*state, item); });
  connect_tree_item_handler(factory, "teardown",
                            [](GtkListItem* item) { forget_item_handler(item); });
  // The view starts without a model and shows no rows until bind_tree_view posts the first
  // rebuild.
  GtkWidget* view = gtk_list_view_new(nullptr, factory);
  label_with_text_key(view, "qor_list");
  name_rows_as_bound(view);
  state->view.set(G_OBJECT(view));
  gtk_list_view_set_single_click_activate(GTK_LIST_VIEW(view), FALSE);
  // Reports a position among the rows now in the model, expanded children included, not a key.
  qor_core::connect(view, "activate", [node](GtkListView*, guint position) {
    emit_event(node, qor_core::TreeEvent::RowActivated{position});
  });
  install_list_css_once(kListCss);
  gtk_widget_add_css_class(view, "qor-list");
  connect_row_menus(view);
  make_single_tab_stop(view);
  GtkWidget* scrolled = new_row_scroller(view, state->scrolled);
  // The record is filed under the scroller, so bind_tree_view must be given that outer widget and
  // not the list view inside it.
  list_records().tree_states.insert(scrolled, state);
  return scrolled;
}

void bind_tree_view(GtkWidget* widget, qor_core::TreeViewCallbacks callbacks) {
  const TreeShared state = tree_view_state(widget);
  if (!state) return;
  // Destroying the old callbacks can run destructors of whatever they captured; outside the
  // borrow, such code can still read the description.
  std::shared_ptr<const TreeViewCallbacks> replaced;  // dropped after the borrow
  {
    auto slot = state->description.borrow_mut();
    replaced =
        std::exchange(*slot, std::make_shared<const TreeViewCallbacks>(std::move(callbacks)));
  }
  post_rebuild(state);
}

std::shared_ptr<TreeViewState> tree_view_state(GtkWidget* outer) {
  return list_records().tree_states.lookup(outer).value_or(nullptr);
}

}  // namespace qor_toolkit_gtk
