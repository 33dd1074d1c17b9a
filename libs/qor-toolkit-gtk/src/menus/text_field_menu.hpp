#pragma once

// The right-click menu of a one-line text field, made by the framework: GTK's own hangs under
// the field's inner text widget, which GTK leaves out of the accessibility tree with all it holds,
// so a screen reader would never meet the menu nor its focused entry. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Gives `entry` (a GtkEntry or GtkSearchEntry) the framework's menu of Cut, Copy, Paste, Delete,
// Select All and Insert Emoji, opened by the secondary button, Shift+F10 or the Menu key in place
// of GTK's.
void give_text_field_menu(GtkWidget* entry);

}  // namespace qor_toolkit_gtk
