#pragma once

// The application's shortcuts while a menu is open, and the undo keys in a search field. Main
// thread.

#include <gtk/gtk.h>

#include "qor_core/menu_item.hpp"

namespace qor_toolkit_gtk {

// GTK hands the keys pressed while a popover menu is open to that popover alone, past the
// window's shortcuts: Primary+Q and the application's other shortcuts would do nothing. A key
// the menu itself does not use that is one of the application's shortcuts closes the menu and
// runs the shortcut's action. Once per popover.
void pass_application_shortcuts(GtkWidget* popover);

// Undo and Redo given while the focus is in a search field (by their shortcuts) are the field's
// own: they take back its typing, never an edit of the application's items, which the search
// may hide. True when the focus is in a search field, which then served the command.
bool undo_served_by_search_field(qor_core::MenuRole role);

}  // namespace qor_toolkit_gtk
