#pragma once

// Names for what GTK shows inside controls and around content. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// From now on, every widget the program shows is looked at once, as it is first shown: icons on
// controls, split panes' handles and scroll bars' troughs are left out of the accessibility
// tree; scroll bars and a header bar's groups of buttons are named. Once per thread; later calls
// do nothing.
void name_decorations_as_shown();

// What the program just placed in a row of one of its own lists (name_rows_as_bound): when it is
// not shown (the row out of view) it and what lies under it are looked at now, as showing the
// list again does not walk its rows. Does nothing before name_decorations_as_shown.
void name_decorations_added(GtkWidget* widget);

// Marks `list` (a list view) as one that looks at each of its rows as it binds it, through
// name_row_decorations: its rows out of view are not walked as it is shown.
void name_rows_as_bound(GtkWidget* list);
// A row of such a list just bound (the list's own child): when it is still not shown once the
// main loop is idle (after the frame that places the list's rows), it and what lies under it are
// looked at then. Does nothing before name_decorations_as_shown.
void name_row_decorations(GtkWidget* row);

}  // namespace qor_toolkit_gtk
