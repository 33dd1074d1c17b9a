#pragma once

// The row drag of a reorderable list, from the moment GTK begins it: what cancels it (Escape, a
// second button, the list leaving the screen, the program quitting or its window closing) and
// the cancel itself, after which no drop moves a row. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Watches what cancels the row drag `drag` that `source`, a row's drag source of the list whose
// drag is recorded, has begun.
void row_drag_begun(GtkDragSource* source, GdkDrag* drag);

// Cancels the row drag in progress: nothing is dropped, the drag picture goes. False when no row
// drag was in progress.
bool cancel_row_drag();

}  // namespace qor_toolkit_gtk
