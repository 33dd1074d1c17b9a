#pragma once

// Names for the menus GTK makes itself inside a window. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Names each text field's own menu in `window` ("Menu") the first time the focus enters it.
void name_menus_as_they_open(GtkWindow* window);

}  // namespace qor_toolkit_gtk
