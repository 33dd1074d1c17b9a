#pragma once

// The application's shortcuts in every popover and window of the program, and the undo keys in
// a search field. Main thread.

#include <gtk/gtk.h>

#include "qor_core/menu_item.hpp"

namespace qor_toolkit_gtk {

// GTK hands the keys pressed while a popover is open to that popover alone, past the window's
// shortcuts, and a window without an application (Preferences, About, a dialog) knows none of
// the application's shortcuts: Primary+Q and the others would do nothing there. A key that
// nothing in `popup` (a popover or such a window) uses and that is one of the application's
// shortcuts closes a popover and runs the shortcut's action in the application window it belongs
// to. From a window of its own, the commands of a menu that edits what a window shows (the one
// holding Undo, Cut or Delete) are left out: they would act on the main window's items unseen.
// Once per widget.
void pass_application_shortcuts(GtkWidget* popup);

// From now on every popover and every window without an application answers the application's
// shortcuts as they are shown (`pass_application_shortcuts`). Once per thread.
void pass_application_shortcuts_everywhere();

// Undo and Redo given while the focus is in a search field (by their shortcuts) are the field's
// own: they take back its typing, never an edit of the application's items, which the search
// may hide. True when the focus is in a search field, which then served the command.
bool undo_served_by_search_field(qor_core::MenuRole role);

}  // namespace qor_toolkit_gtk
