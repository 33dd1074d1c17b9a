#pragma once

// Toolbar items as GTK widgets, and a window's header-bar toolbar kept in step with the core's
// toolbar model: structural changes insert and remove item widgets in the bar's start and end
// boxes, patches change one item's widget in place. Every programmatic change is made with the
// bar's syncing flag raised, so only the user's actions come back as events. Main thread.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/toolbar_items.hpp"

namespace qor_toolkit_gtk {

// Raises a syncing flag for its scope and lowers it after (the page container's SyncingScope
// restores the earlier value instead: the two need names of their own).
class SyncFlagScope {
 public:
  explicit SyncFlagScope(std::shared_ptr<bool> flag) : flag_(std::move(flag)) { *flag_ = true; }
  ~SyncFlagScope() { *flag_ = false; }
  SyncFlagScope(const SyncFlagScope&) = delete;
  SyncFlagScope& operator=(const SyncFlagScope&) = delete;

 private:
  std::shared_ptr<bool> flag_;
};

// The widget of one item. A button sends a menu activation (kind 34) with its command; toggles,
// search entries and choice groups send toolbar activations (kind 35): the new state, the text
// (changed) or a submit, the chosen index. Items without a command send nothing, and nothing is
// sent while `syncing` is raised. The caller owns the returned (floating) widget.
GtkWidget* build_toolbar_item(const qor_core::ItemSpec& item, const std::shared_ptr<bool>& syncing);

// An item taken out of the bar whose widget stays hidden in its box, for the item's return (a
// page's items leave with the page and come back with it).
struct ParkedItem {
  qor_core::ItemSpec spec;  // as the widget shows it
  qor_core::GRef<GtkWidget> widget;
};

// The toolbar of one header bar.
struct ToolbarRecord {
  qor_core::ItemSpecList specs;                                        // display order
  qor_core::GWeak<GtkWidget> header_bar;                               // weak: the registry's key
  qor_core::GRef<GtkWidget> start_box;                                 // items placed 1 or 2
  qor_core::GRef<GtkWidget> end_box;                                   // every other placement
  std::unordered_map<std::string, qor_core::GRef<GtkWidget>> widgets;  // by item id
  std::vector<ParkedItem> parked;                                      // oldest first
  std::shared_ptr<bool> syncing = std::make_shared<bool>(false);
};

// This thread's toolbars, keyed by header bar. Removing a record takes both boxes out of its
// header bar.
qor_contract::WidgetRecords<std::shared_ptr<ToolbarRecord>>& toolbar_registry();

// Applies removals and insertions in order. A removed item's widget is hidden and kept; an item
// inserted again with the same shape, label and tooltip gets it back, brought to the item's
// enabled flag and live state, rather than a new one. Nothing without a record; otherwise whether
// the record's item list is empty afterwards.
std::optional<bool> sync_toolbar_box(GtkWidget* header_bar,
                                     const std::vector<qor_core::ToolbarOp>& operations);

// Applies the patch to the record's specs and to the item's widget. False without a record.
bool patch_toolbar_widgets(GtkWidget* header_bar, const qor_core::ItemPatch& patch);

// The header bar registered for the widget's window, if any.
GtkWidget* header_bar_of(GtkWidget* widget);

// The header items of the widget's window: creates the bar's two boxes on first use, applies the
// operations and drops the record (and the boxes) once no item is left. False when the window has
// no registered header bar.
bool set_window_header_items(GtkWidget* widget, const std::vector<qor_core::ToolbarOp>& operations);

// Brings the header toolbar of the widget's window in line with `items`: items that left or
// changed are removed, new and changed ones inserted at their positions. False when the window
// has no registered header bar.
bool sync_window_header_items(GtkWidget* widget, const qor_core::ItemSpecList& items);

// Applies one patch to the toolbar of the widget's window. False when the window has no
// registered header bar or its bar shows no items.
bool patch_window_toolbar(GtkWidget* widget, const qor_core::ItemPatch& patch);

}  // namespace qor_toolkit_gtk
