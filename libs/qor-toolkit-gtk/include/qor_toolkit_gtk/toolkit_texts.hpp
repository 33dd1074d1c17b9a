#pragma once

// The texts GTK and libadwaita give their own widgets (a window's title, a row's title, a
// button's tooltip) come from their catalogs, in the language of the process; the framework shows
// its own language, which the user may have switched. These calls show such texts from the
// framework's catalog instead. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Replaces, under `top` and on `top` itself, each text the toolkit put there that the framework's
// catalog also has, by the catalog's text in the current language, and marks it so that
// `refresh_toolkit_texts` can write it again.
void show_toolkit_texts_in_framework_language(GtkWidget* top);

// Writes the texts marked under `top` again in the current language, after a language change.
void refresh_toolkit_texts(GtkWidget* top);

}  // namespace qor_toolkit_gtk
