#pragma once

// The X input focus for test windows. Xlib's macros (None, Status, Always…) stay in the one
// file that calls it, away from the test files.

#include <gtk/gtk.h>

namespace qor_testing {

// Asks the X server to give the window the input focus (the test display runs no window
// manager). False when the window is not mapped or not on X11.
bool request_x_input_focus(GtkWidget* window);
// Moves the X input focus away from every window of the display `any` is on.
void clear_x_input_focus(GtkWidget* any);

}  // namespace qor_testing
