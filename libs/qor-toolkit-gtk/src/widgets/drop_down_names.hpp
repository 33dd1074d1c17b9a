#pragma once

// Names a screen reader reads for a drop-down's own parts. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Names the row on the drop-down's button after the chosen option (and takes it out of the focus,
// which the button holds), and each row of its list after its option whenever the list opens.
void name_drop_down_parts(GtkWidget* drop_down);

}  // namespace qor_toolkit_gtk
