#pragma once

// QorDialog: a dialog window over a parent window. A modal AdwWindow made transient for its
// parent's window when presented; its child sits in a holder whose CSS name is "sheet", so a
// capture can find the dialog's own area. Closing hides it, emits "closed" once, and destroys it.
// Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// The GType "QorDialog", registered on first use. Panics when a type of that name exists already
// or GLib refuses the registration.
GType qor_dialog_get_type();

bool is_qor_dialog(GtkWidget* widget) noexcept;

// A new dialog without a child. Like every toplevel it belongs to GTK until destroyed.
GtkWidget* qor_dialog_new();

void qor_dialog_set_title(GtkWidget* dialog, const char* title);
// Replaces the child in the sheet; nullptr leaves the sheet empty.
void qor_dialog_set_child(GtkWidget* dialog, GtkWidget* child);
GtkWidget* qor_dialog_get_child(GtkWidget* dialog);
// The holder of the child, CSS name "sheet".
GtkWidget* qor_dialog_get_sheet(GtkWidget* dialog);

// The size the dialog's area asks for; negative values (the start) leave the window's default.
void qor_dialog_set_content_width(GtkWidget* dialog, int width);
void qor_dialog_set_content_height(GtkWidget* dialog, int height);
int qor_dialog_get_content_width(GtkWidget* dialog);
int qor_dialog_get_content_height(GtkWidget* dialog);

// Shows the dialog, transient for the window `parent` belongs to (none when `parent` is null or
// not in a window). A closed dialog is never shown again.
void qor_dialog_present(GtkWidget* dialog, GtkWidget* parent);

// Closes the dialog once: hides it, emits "closed" and destroys it. Later calls do nothing. The
// window manager's close request takes the same road.
void qor_dialog_close(GtkWidget* dialog);
bool qor_dialog_is_closed(GtkWidget* dialog);

}  // namespace qor_toolkit_gtk
