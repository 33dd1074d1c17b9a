#pragma once

// QorCell: the backend's own container widget. In frame mode (the default) it places each child
// at the frame the element tree's layout computed, translated there, and reports a height from
// its measure callback or from its lowest frame; list and tree rows are hosted in frame-mode
// cells. In fill mode it stretches every child over itself; windows, dialogs and tab pages host
// their content in fill-mode cells. GTK's own measure of a child only ever raises the size it
// gets. Main thread.

#include <gtk/gtk.h>

#include "qor/function.hpp"
#include "qor_core/geometry.hpp"

namespace qor_toolkit_gtk {

// Told each new positive width of a frame-mode cell; it may place children and replace the
// cell's callbacks while it runs.
using CellWidthChanged = qor::SharedFn<void(GtkWidget* cell, double width)>;
// Supplies a frame-mode cell's height; 0, a negative value or NaN falls back to the frames.
using CellMeasureHeight = qor::SharedFn<double(GtkWidget* cell)>;
// Told every allocation of a fill-mode cell.
using CellAllocateHook = qor::SharedFn<void(int width, int height)>;

// The GType "QorCell", registered on first use. Panics when a type of that name exists already
// or GLib refuses the registration.
GType qor_cell_get_type();

bool is_qor_cell(GtkWidget* widget) noexcept;

// A new floating frame-mode cell with hidden overflow.
GtkWidget* new_frame_cell();
// A new floating fill-mode cell with hidden overflow.
GtkWidget* new_fill_cell();

// Replaces both callbacks, then, when the cell already has a width of at least 1, calls the new
// width callback once with it at once (contained like every callback of the cell).
void set_cell_callbacks(GtkWidget* cell, CellWidthChanged width_changed,
                        CellMeasureHeight measure_height);

void set_cell_allocate_hook(GtkWidget* cell, CellAllocateHook hook);

// Stores the child's frame, replacing an older one, and queues a resize of the cell unless its
// width callback is running (the running allocation picks the frame up).
void set_cell_child_frame(GtkWidget* cell, GtkWidget* child, const qor_core::Rect& frame);

// Makes the child a child of the cell.
void attach_cell_child(GtkWidget* cell, GtkWidget* child);

// Forgets the child's frame and unparents the child when the cell is its parent.
void remove_cell_child(GtkWidget* cell, GtkWidget* child);

}  // namespace qor_toolkit_gtk
