#pragma once

// A window's focus leaves a widget as soon as the widget is taken out of the window, and finds a
// place to go on from when the widget is hidden or taken out. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// GTK moves the focus off a removed widget only at the window's next frame; until then the
// window's keys go to the removed widget alone, and the window's own shortcuts (the
// application's accelerators, Primary+q among them) never see them. Watches the focused widget
// of `window` and unsets the focus the moment that widget leaves the shown window. Where GTK
// then moves the focus (the nearest widget around that takes it, such as an unmarked split pane,
// or the window's first control) is replaced, in the frame that draws the change: the focus goes to
// the nearest list around where it was, else the first control of the nearest shown part around
// it.
void release_focus_of_removed_widgets(GtkWindow* window);

// Shows or hides `widget`. A focus inside a widget hidden goes where it goes from any focused
// widget hidden, placed as the frame that draws the change is laid out: GTK, which would move it
// after that frame (to the nearest widget around that takes it), finds none inside to move.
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
