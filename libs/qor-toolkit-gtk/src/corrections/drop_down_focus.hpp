#pragma once

// Where the keyboard focus goes as a drop-down's list opens, and what the keys pick there. Main
// thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Makes every opening of the drop-down's list, the first included, put the focus on the row of
// the chosen option, so the arrows move on from there; and Return pick the focused option, also
// when the pointer rests on another one.
void focus_chosen_option_on_open(GtkWidget* drop_down);

}  // namespace qor_toolkit_gtk
