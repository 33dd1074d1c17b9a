#pragma once

// Which rows of a list assistive tools see: the rows shown on screen. GTK keeps rows out of view
// (past the visible ones) with the place they were last given, or none: a screen reader asking
// where they are would find them over the shown rows, out of order. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// From now on the list's row widget is left out of the accessibility tree whenever it is not on
// screen, and back in it once it is (at its place). Once per row; later calls do nothing.
void show_row_only_on_screen(GtkWidget* row);

}  // namespace qor_toolkit_gtk
