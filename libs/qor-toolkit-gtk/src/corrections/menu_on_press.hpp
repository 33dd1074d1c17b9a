#pragma once

// Corrects what GTK does with a menu opened as a mouse button goes down, seen on GTK 4.8: a
// popover shown with autohide takes the pointer from the window at once, so the motions and the
// release of the button still held land on the menu. The release over an entry chooses that
// entry and closes the menu, and GTK, which never saw the press there, warns "Broken accounting
// of active state" for every widget under the pointer. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Pops `popover` up as the button of `press` goes down (from the gesture's "pressed"). Until the
// button is up the menu leaves the pointer to the window, where the release ends `press` and
// chooses nothing; then, still open, it takes the pointer and the keyboard as any menu does.
// Its "closed" runs once, when it really closes. A press that is not under way (a gesture driven
// without events), or a GTK that no longer needs the correction, pops it up at once.
void pop_up_on_press(GtkWidget* popover, GtkGesture* press);

}  // namespace qor_toolkit_gtk
