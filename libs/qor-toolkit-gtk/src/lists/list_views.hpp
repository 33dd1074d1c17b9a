#pragma once

// Native lists ("qor.list") and tree views ("qor.tree"): GtkListViews whose rows are QorCell
// hosts that the element tree fills through the callbacks it binds, recycled as the user
// scrolls; and the standard row of "qor.list_item" nodes. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lists/list_focus.hpp"
#include "lists/list_geometry.hpp"
#include "qor/any_box.hpp"
#include "qor/borrow_cell.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/view_callbacks.hpp"

namespace qor_core {
struct ListItemUpdate;
}

namespace qor_toolkit_gtk {

inline constexpr std::string_view kListCss =
    "listview.qor-list > row { padding-top: 0; padding-bottom: 0; }.qor-list-pinned { "
    "background-color: @view_bg_color; box-shadow: 0 1px alpha(currentColor, 0.12); }";
inline constexpr std::string_view kListSeparatorCss =
    "listview.qor-separators > row { border-bottom: 1px solid alpha(currentColor, 0.18); }";

struct ListViewState;

// The pinned copy of the current section's header: the overlay's two children and what their
// placement remembers.
struct PinnedHeader {
  qor_core::GWeak<GObject> overlay;
  qor_core::GWeak<GObject> strip;
  qor_core::GWeak<GObject> cell;
  // The list's record, for the placements asked for after a layout of the list.
  std::weak_ptr<ListViewState> list;
  PinnedPlacementState placement;
  // The cell's rectangle computed with the strip's in the same layout.
  std::optional<PixelRect> cached_cell;
  bool shown = false;
  // A placement is asked for after the list's next layout.
  bool placement_posted = false;
  // Placements in a row that found no row covering the top of a list with rows.
  int placements_without_top = 0;
};

// The record of one list widget, shared by its factory, selection, drop and adjustment handlers.
// It holds its widgets weakly: they hold the handlers that hold it.
struct ListViewState {
  std::uint64_t node = 0;
  // The estimated row height (at least 1) and the one drops use (as given).
  double row_height = 44;
  double drop_row_height = 44;
  bool reorderable = false;
  qor_core::GWeak<GObject> outer;
  qor_core::GWeak<GObject> view;
  qor_core::GWeak<GObject> scrolled;
  qor_core::GWeak<GObject> model;
  qor_core::GWeak<GObject> selection;  // a GtkSingleSelection, or nothing
  // The bound description; none until the tree binds the list.
  qor::BorrowCell<std::shared_ptr<const qor_core::ListCallbacks>> description;
  // Row cell -> the list item showing it, for the rows bound now.
  qor::BorrowCell<std::unordered_map<GtkWidget*, qor_core::GWeak<GObject>>> tracked;
  // Row cell -> the key of the row it shows, for lists whose rows have keys.
  qor::BorrowCell<std::unordered_map<GtkWidget*, std::uint64_t>> shown_keys;
  // List item -> its row cell, from setup to teardown.
  qor::BorrowCell<std::unordered_map<GtkListItem*, qor_core::GRef<GObject>>> setup;
  std::int64_t last_selected = -1;
  // Where a change just took rows out, and the row waiting to be built to take the focus.
  ListFocusMarks focus;
  bool suppress = false;
  // While the list changes its own selection: GTK binds the rows whose selected state changes
  // again, each to the item it already shows, and those rows stay as they are.
  bool reselecting = false;
  std::shared_ptr<PinnedHeader> pinned;
  std::shared_ptr<std::uint64_t> scroll_pending = std::make_shared<std::uint64_t>(0);
  std::uint64_t scroll_requests = 0;
  // Row changes waiting for the next idle sync, in order; a reload covers every one of them.
  std::vector<qor_core::ListUpdate::Splice> pending_splices;
  bool reload_pending = false;
  // The pending reload binds every row again, even one that shows the row of its key still: the
  // description or what its rows show changed.
  bool rebind_pending = false;
  bool sync_posted = false;
  // While changes go into the model, rows GTK unbinds and binds wait for the positions after the
  // last one: a row that ends where it was, showing the same row, keeps what it shows.
  bool splicing = false;
  std::vector<qor_core::GRef<GObject>> deferred_unbinds;
  std::vector<qor_core::GRef<GObject>> deferred_binds;
  // Rows bound since the list was built: a count for measurements.
  std::uint64_t rows_filled = 0;
  // Cells set up and not filled yet.
  std::unordered_set<GtkWidget*> blank_cells;
  // Cells GTK tore down, their rows released but kept (with the description that built them):
  // a row GTK sets up meanwhile shows one of them in place of its blank cell, rather than build
  // the same row again. The rest are removed at the next idle.
  struct ParkedCell {
    qor_core::GRef<GObject> cell;
    std::shared_ptr<const qor_core::ListCallbacks> description;
  };
  std::vector<ParkedCell> parked_cells;
  bool parked_flush_posted = false;

  std::shared_ptr<const qor_core::ListCallbacks> current() const { return *description.borrow(); }
};

// The record of one tree view, shared by its factory, model and selection handlers.
struct TreeViewState {
  std::uint64_t node = 0;
  qor_core::GWeak<GObject> view;
  qor_core::GWeak<GObject> scrolled;
  qor::BorrowCell<std::shared_ptr<const qor_core::TreeViewCallbacks>> description;
  bool multi_selection = false;
  std::unordered_set<std::uint64_t> expanded;
  std::vector<std::uint64_t> selected;
  bool syncing = false;
  // The height every row gets when the props fix one (at least 1); none: rows are measured.
  std::optional<double> fixed_row_height;
  qor_core::GWeak<GObject> tree_model;
  std::shared_ptr<std::uint64_t> scroll_pending = std::make_shared<std::uint64_t>(0);
  std::uint64_t scroll_requests = 0;

  std::shared_ptr<const qor_core::TreeViewCallbacks> current() const {
    return *description.borrow();
  }
};

// The widgets of kinds 16 (list) and 18 (tree view); none for foreign props.
GtkWidget* build_list_view(qor::AnyRef props, std::uint64_t node);
GtkWidget* build_tree_view(qor::AnyRef props, std::uint64_t node);
// The row box of a "qor.list_item" node; none for foreign props.
GtkWidget* build_list_item(qor::AnyRef props);

// The backend's bind operations: replace the view's description and post its refresh or
// rebuild. Without a list or tree record the callbacks are dropped.
void bind_list_view(GtkWidget* widget, qor_core::ListCallbacks callbacks);
void bind_tree_view(GtkWidget* widget, qor_core::TreeViewCallbacks callbacks);

// Apply an update to the list or tree view an outer widget shows; nothing without its record.
void apply_list_update(GtkWidget* widget, const qor_core::ListUpdate& update);
void apply_tree_update(GtkWidget* widget, const qor_core::TreeUpdate& update);

// Applies one changed option to a list item row; false when the row has no record.
bool update_list_item(GtkWidget* box, const qor_core::ListItemUpdate& update);

// The accessible label of a list item row: its non-empty title, subtitle and detail joined
// with ", ".
std::string list_item_label(std::string_view title, std::string_view subtitle,
                            std::string_view detail);
// The label last given to a list item row's accessible label; none for other widgets.
std::optional<std::string> list_item_accessible_label(GtkWidget* row);
// The number of list item rows this thread keeps records for.
std::size_t list_item_record_count();

// A list item row's height at `for_width`: the one a row of the same list with the same options
// measured at that width in the same fonts, text scale, styles and language, once one did, or
// else `measure`'s answer, kept for the rows that show the same (lists/row_height_cache.hpp). A
// box without a record, not shown or outside a list is measured and nothing is kept.
double list_item_height(GtkWidget* box, int for_width, const std::function<double()>& measure);

// Drops the list item record of a row box at unmount.
void forget_list_widget(GtkWidget* widget);

// The list and tree records of an outer widget.
std::shared_ptr<ListViewState> list_view_state(GtkWidget* outer);
std::shared_ptr<TreeViewState> tree_view_state(GtkWidget* outer);

// The refresh step: the model follows the bound count, the bound rows below it are bound again
// (save those that show the row of the key at their position still, unless a rebind is pending),
// and the last selection is restored when it still exists; nothing is reported meanwhile.
void refresh_list_view(ListViewState& state);

// Selects the row at `position` (GTK_INVALID_LIST_POSITION: none) without reporting it, keeping
// the rows GTK binds again for their selected state as they are; nothing without a selection.
void select_quietly(ListViewState& state, guint position);

// Queue a change of the rows, or a reload, for the next idle sync. The sync hands the changes to
// the model as they happened, so GTK keeps the rows they do not touch and binds only the new ones;
// changes that no longer add up to the bound count reload instead.
void queue_list_splice(const std::shared_ptr<ListViewState>& state,
                       const qor_core::ListUpdate::Splice& splice);
// `rebind`: every row is bound again, even one showing the row of its key still.
void queue_list_reload(const std::shared_ptr<ListViewState>& state, bool rebind = false);

// Tree rebuild and the two syncs.
void rebuild_tree_view(const std::shared_ptr<TreeViewState>& state);
void sync_tree_expansion(TreeViewState& state);
void sync_tree_selection(TreeViewState& state);

// The string list of a parent's children (none: the top level), each its key in decimal.
GListModel* build_children_model(const qor_core::TreeViewCallbacks& description,
                                 std::optional<std::uint64_t> parent);

// A tree item text as a row key: decimal digits after an optional "+", within 64 bits.
std::optional<std::uint64_t> parse_row_key_text(std::string_view text);

// Installs one of the list style sheets once per thread.
void install_list_css_once(std::string_view css);

// A scroller showing `view` with vertical scrolling only; `record` is set to it.
GtkWidget* new_row_scroller(GtkWidget* view, qor_core::GWeak<GObject>& record);

// Hands the description's row measure callbacks to a row cell.
void install_row_callbacks(GtkWidget* cell, const qor_core::ListCallbacks& description);

// Sets whether a list item can be selected, activated (and focused, where GTK has that).
void set_row_interactive(GtkListItem* item, bool interactive);

// The accepted drop target of a reorderable list for the pointer's y: none unless a row drag
// from this list is under way.
std::optional<std::uint64_t> list_drop_target(ListViewState& state, double y);

// Pinned header overlay (list_pinned.cpp): builds the overlay around the scrolled window and
// answers it.
GtkWidget* setup_pinned_list(const std::shared_ptr<ListViewState>& state, GtkWidget* scrolled);
// The idle rebind of the pinned copy.
void rebind_pinned_header(ListViewState& state);
// The list's rows changed (spliced, reloaded): the pinned header is placed again after the list's
// next layout, and its copy bound again.
void pinned_rows_changed(ListViewState& state);
// The pinned header's height above a row (0 when the row is a header), for scrolling to it.
double pinned_header_height(ListViewState& state, std::uint64_t row);
// Whether the pinned copy currently shows the row whose cell is `key`, with its cell.
GtkWidget* pinned_cell_for_key(ListViewState& state, std::uint64_t key);

// Whether a list row widget is placed on screen: GTK keeps rows past the visible ones with
// stale positions.
bool row_on_screen(GtkWidget* row);
// Hands the row changes waiting for the list's next frame to the model now.
void sync_list_rows(ListViewState& state);

// The row cells bound now with their list items, sorted by position.
std::vector<std::pair<qor_core::GRef<GObject>, GtkWidget*>> bound_rows(ListViewState& state);

}  // namespace qor_toolkit_gtk
