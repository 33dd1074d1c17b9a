#pragma once

// Keyboard focus of node widgets: joining the focus order with focus and key reports, moving and
// clearing focus, and the key handler of focusable nodes. Main thread.

#include <gtk/gtk.h>

#include <cstdint>

namespace qor_toolkit_gtk {

// Sets the widget's focusable flags. When turned on for a widget other than a drawing area
// (which has its own controllers), equips it once per widget: "notify::has-focus" sends kind
// 11, a key controller sends kind 24 for named keys of key-input nodes while the widget has
// focus, and a press grabs focus. Turning focusability off leaves the controllers in place.
void make_focusable(GtkWidget* widget, std::uint64_t node, bool focusable);

// Takes focus now when the widget is mapped, else once it is mapped; or gives up the focus of
// its window when the widget or one of its children holds it.
void move_focus(GtkWidget* widget, bool focus);

// The key step of focusable nodes: a named key on a key-input node whose widget has focus sends
// kind 24 with the modifier byte and answers true (consumed).
bool focus_key_pressed(GtkWidget* widget, std::uint64_t node, guint keyval, GdkModifierType state);

}  // namespace qor_toolkit_gtk
