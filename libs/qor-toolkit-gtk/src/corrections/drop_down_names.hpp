#pragma once

// Corrects two things GTK leaves in a drop-down's own parts, seen on GTK 4.8: they are unnamed
// (and so read by their class names), and the row showing the chosen option on the button is
// focusable though the button takes the focus. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Names the row on the drop-down's button after the chosen option, and each row of its list
// after its option whenever the list opens.
void name_drop_down_parts(GtkWidget* drop_down);

// Takes the row on the drop-down's button that shows the chosen option out of the focus.
void keep_shown_option_out_of_focus(GtkWidget* drop_down);

}  // namespace qor_toolkit_gtk
