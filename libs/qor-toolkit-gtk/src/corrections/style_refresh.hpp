#pragma once

// Corrects how GTK compares a widget's styles, seen on GTK 4.8. At every restyle of a widget GTK
// compares its new style with the one it last changed to, property by property, and goes on doing
// so for as long as the two are different objects with equal values: a style made while the
// element tree measured the widget between frames, or made again for a style sheet added to or
// changed on the display, never becomes the one compared with, and every later restyle of the
// widget pays for the comparison (a list restyles each of its rows as the focus enters or leaves
// it). A refresh sets an inherited property on the whole window for one frame and takes it back in
// the next: every widget's style then changes, and GTK takes the new one. The property is the
// secondary caret's colour (drawn where text of both directions meets at the cursor, with the
// split cursor on), which every widget inherits from the window: for that frame it is the
// window's own colour with its alpha scaled by 0.999999, a different value that draws the same
// pixels. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Refreshes the window's styles over two of its frames, from its next one (a window not realized
// yet: from its first). Asked again before the property is taken back, nothing more: the frame
// that takes it back restyles every widget once more, for whatever changed meanwhile.
void refresh_compared_styles(GtkWindow* window);

// Refreshes every shown toplevel window: a style sheet of the display was added or changed. Any
// number of calls before the windows' next frames cost each window one refresh.
void refresh_compared_styles_everywhere();

}  // namespace qor_toolkit_gtk
