#pragma once

// Corrects how GTK holds a window asked for a width below its least width, seen on GTK 4.8: GTK
// gives the window its least width of the moment and writes that width back as the window's
// default width, so the width asked for is lost, though the window often needs less once its
// content is laid out at the width it got (a toolbar sheds items, panes stack). Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Keeps a width asked for below the window's least width as a wish, and asks for it again, as
// far as the window's least width allows, once that least width has fallen below the width the
// window holds. A wish ends when the window takes it, when another width is asked for, when the
// window manager sizes the window (the user's own resize), and while the window manager holds
// the window's size (maximized, fullscreen, tiled); it is asked again at most once for each
// least width, each time for less. Does nothing on a GTK that no longer needs the correction.
void follow_narrowing_requests(GtkWindow* window);

}  // namespace qor_toolkit_gtk
