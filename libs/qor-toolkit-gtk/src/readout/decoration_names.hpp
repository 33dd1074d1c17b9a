#pragma once

// Names for what GTK shows inside controls and around content. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// From now on, every widget the program shows is looked at once, as it is first shown: icons on
// controls, split panes' handles and scroll bars' troughs are left out of the accessibility
// tree; scroll bars and a header bar's groups of buttons are named. Once per thread; later calls
// do nothing.
void name_decorations_as_shown();

// What was just placed in a window, or a list's row just bound: when it is not shown (a row out
// of view, a page not shown) it and what lies under it are looked at now, as no widget being
// shown would reach it. Does nothing before name_decorations_as_shown.
void name_decorations_added(GtkWidget* widget);

}  // namespace qor_toolkit_gtk
