#pragma once

// QorToolbarView: window content with a column of top bars (header bar, menu bar) above one
// content widget that takes the remaining height. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// The GType "QorToolbarView", registered on first use. Panics when a type of that name exists
// already or GLib refuses the registration.
GType qor_toolbar_view_get_type();

bool is_toolbar_view(GtkWidget* widget) noexcept;

// A new floating toolbar view without bars or content.
GtkWidget* toolbar_view_new();

// Appends `bar` below the bars already there.
void toolbar_view_add_top_bar(GtkWidget* view, GtkWidget* bar);
// Takes `widget` out when it is one of the view's bars or its content; nothing otherwise.
void toolbar_view_remove(GtkWidget* view, GtkWidget* widget);
// Replaces the content; nullptr leaves the view without content.
void toolbar_view_set_content(GtkWidget* view, GtkWidget* content);
GtkWidget* toolbar_view_get_content(GtkWidget* view);
// The bars in order.
GtkWidget* toolbar_view_top_bars(GtkWidget* view);

}  // namespace qor_toolkit_gtk
