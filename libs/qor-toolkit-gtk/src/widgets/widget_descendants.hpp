#pragma once
// Finding a widget GTK builds inside another (a drop-down's button, popover or list), which it
// gives no accessor for.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// The first widget of `type` under `top` (not `top` itself), depth first; null when none.
GtkWidget* first_descendant_of_type(GtkWidget* top, GType type);

}  // namespace qor_toolkit_gtk
