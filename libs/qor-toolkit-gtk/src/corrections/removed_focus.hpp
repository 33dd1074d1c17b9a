#pragma once

// Corrects where GTK leaves the focus of a widget hidden or taken out of its window, seen on
// GTK 4.8. GTK keeps the focus on such a widget until the window's next frame is drawn, the
// window's keys going to that widget alone until then, and then moves it to the nearest widget
// around that takes the focus itself (a split pane, whose divider then moves with End and Home
// though nothing shows the focus there) or, for a widget taken out, to the window's first control
// (a header button). Here the focus leaves a widget taken out at once, and finds a place the user
// can go on from in the frame that draws the change. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// Watches the focused widget of `window` and unsets the focus the moment that widget leaves the
// shown window, so that the window's own shortcuts (the application's accelerators, Primary+q
// among them) see its keys. A focus whose widget is hidden or taken out is placed in the frame
// that draws the change: on the nearest list around where it was, else on the first control of
// the nearest shown part around it; GTK, which would move a focus hidden with its widget after
// that frame, leaves one placed on a shown widget where it is: a hidden focus moves once.
void release_focus_of_removed_widgets(GtkWindow* window);

// Shows or hides `widget`. A focus inside a widget hidden goes where it goes from any focused
// widget hidden, placed as the frame that draws the change begins, or in its layout when the
// widget is hidden while that frame runs.
void set_visible_placing_focus(GtkWidget* widget, bool visible);

// For a focus inside `widget` as it goes behind another page of a stack, the widget itself
// staying shown: call it before the stack changes page. The stack moves the focus into the page it
// shows (to the control focused there last, else its first); where it finds nothing there to take
// it, the focus is placed as the frame that draws the change begins, as for a hidden widget.
void place_focus_leaving(GtkWidget* widget);

// Readies `widget` to be taken out of its parent: a focus inside it is unset (the window places it
// anew, as for any removed widget), no widget around it keeps it, or a widget inside it, as its
// focus child, and the gestures on it and inside it are reset. GTK walks a focus child it holds
// up its parents after the child is gone, and a gesture in the middle of a sequence keeps a grab
// for a widget no longer shown.
void release_before_removal(GtkWidget* widget);

}  // namespace qor_toolkit_gtk
