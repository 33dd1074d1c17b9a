#pragma once

// The title a window's header bar shows: the window's own, or while a stacked navigation view
// shows a page in front, that page's. Main thread.

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace qor_toolkit_gtk {

// The header bar's title widget for `window`: its title in bold, asking for no least width. Where
// a narrow window leaves it too little room it is shortened with an ellipsis, or, while the header
// bar shows a search field, not shown at all.
GtkWidget* new_window_title(GtkWindow* window);

// Shows `title` in the header bar of the window `widget` is in, in place of the window's own, or
// the window's own again without one. Nothing for a window whose header bar has no such title.
void show_page_title(GtkWidget* widget, const std::optional<std::string>& title);

}  // namespace qor_toolkit_gtk
