#pragma once

// A scrolled area of ours brings the focused widget inside it into view once the frame that
// moved the focus is laid out. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Takes scrolling to the focus over from `scrolled`'s viewport. GTK's viewport scrolls as the
// focus moves, before the window's layout: it measures where the focused widget was laid out last
// (nowhere yet, for a page just shown) and styles the widget and everything around it to do so,
// which the move restyles again at once. Here the focused widget is brought into view in the
// layout of that frame, from where it is laid out now, and only when it is not in view already.
void scroll_to_focus_after_layout(GtkScrolledWindow* scrolled);

}  // namespace qor_toolkit_gtk
