#pragma once

// A window's styles taken afresh. At every restyle of a widget, GTK compares its style with the
// one it last changed to, property by property, and goes on doing so for as long as the two are
// different objects with the same values: a style made while the element tree measured the
// widget between frames, or made again for a style sheet added to the display, never becomes the
// one compared with, and every later restyle of the widget pays for the comparison (a list
// restyles each of its rows as the focus enters or leaves it). A refresh sets an inherited
// property nothing draws on the whole window for one frame and takes it back in the next: every
// widget then changes, and compares with what it shows. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Refreshes the window's styles over its next two frames; asked again before they come, once.
void refresh_compared_styles(GtkWindow* window);

// Refreshes every toplevel window: a style sheet of the display was added or changed.
void refresh_compared_styles_everywhere();

}  // namespace qor_toolkit_gtk
