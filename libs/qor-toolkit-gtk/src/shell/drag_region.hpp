#pragma once

// Drag regions: widgets that stand in for a title bar. Dragging one moves its window, a double
// click runs the desktop's title-bar double-click action and a secondary click opens the window
// menu. Main thread.

#include <gtk/gtk.h>

#include <cstddef>
#include <string_view>

namespace qor_toolkit_gtk {

// Makes `widget` a drag region (enabled) or takes its gestures off again. A widget made a drag
// region twice keeps one record and one pair of gestures.
void install_title_drag_gestures(GtkWidget* widget, bool enabled);

// The gestures a drag region installed on `widget`; 0 when it is none.
std::size_t drag_region_controller_count(GtkWidget* widget);

// The desktop's "gtk-titlebar-double-click" applied to the window: "toggle-maximize" (also the
// default), "minimize", "menu"; anything else does nothing.
void titlebar_double_click_action(GtkWindow* window, GtkGesture* gesture);
void run_titlebar_action(GtkWindow* window, std::string_view action, GtkGesture* gesture);

// Opens the window manager's window menu for the gesture's current event.
void show_window_menu(GtkWindow* window, GtkGesture* gesture);

}  // namespace qor_toolkit_gtk
