#pragma once

// Corrects how GTK's list view moves the focus with Tab, seen on GTK 4.8: row by row, so that a
// list is as many stops of the window's Tab chain as it has rows. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Makes the list view one stop of the window's Tab chain: Tab and Shift+Tab from any row go on
// past the list, the arrows move between its rows.
void make_single_tab_stop(GtkWidget* view);

}  // namespace qor_toolkit_gtk
