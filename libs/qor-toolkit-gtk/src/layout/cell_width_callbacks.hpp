#pragma once

// Sizes GTK allocated to fill-mode QorCells, reported back: to a node as a size event, or to the
// rule that hides a three-pane split's sidebar when the split gets narrow. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

#include "layout/native_sizing.hpp"
#include "layout/qor_cell.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

// Replaces the fill-mode cell's width callback, told every allocation with its width and
// height; the previous callback is released.
void set_cell_width_callback(GtkWidget* cell, CellAllocateHook callback);

// Emits a size event (width, height) to `node` on every allocation with a positive size.
CellAllocateHook size_reporter(std::uint64_t node);

// Emits a size event to `node` when a positive size differs from the last one it reported.
CellAllocateHook change_reporter(std::uint64_t node);

// The part of a three-pane split's record the sidebar rule reads and writes.
struct SidebarSplit {
  qor_core::GRef<GObject> outer_paned;  // sidebar at its start, the main part at its end
  qor_core::GRef<GObject> main;         // what sits beside the sidebar
  qor_core::GRef<GObject> sidebar;
  SidebarCollapse collapse;
};

// Shows the sidebar exactly when it is neither collapsed nor narrow; a shown sidebar gets the
// outer divider back at its remembered position.
void apply_sidebar_visibility(SidebarSplit& split);

// The width callback of the split's outer cell: applies each positive width to the collapse
// state and, after a change, runs apply_sidebar_visibility as the frame step SidebarFit (at idle
// priority 200 while the split has no frame clock).
CellAllocateHook sidebar_collapse_rule(std::shared_ptr<SidebarSplit> split);

}  // namespace qor_toolkit_gtk
