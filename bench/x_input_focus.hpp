#pragma once
// The X input focus for a benchmark's window: the benchmark display runs no window manager to
// give it, and a window without it draws no focus ring, no text cursor and no focus change.

#include <gtk/gtk.h>

namespace qor_bench {

// Asks the X server to give `window` the input focus, then runs the main context until GTK counts
// the window active (at most a second). False when the window is not mapped on X11 or stays
// inactive.
bool take_x_input_focus(GtkWidget* window);

}  // namespace qor_bench
