#pragma once

// What a window manager does to a test window, played on the test display, which runs none: the
// size it gives and the states it sets, made as the X requests and properties it would make, so
// GTK learns of them by its own road. Xlib stays in the one file that calls it. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <initializer_list>

namespace qor_testing {

// The states a window manager lists in a window's _NET_WM_STATE.
enum class WmState : std::uint8_t {
  MaximizedVertically,  // alone, read by GDK as a tiled window
  MaximizedHorizontally,
  Fullscreen,
};

// Resizes the window's X window as a window manager does for a user who drags its edge: GTK
// learns the size from the configure event. False when the window is not mapped or not on X11.
bool resize_as_window_manager(GtkWidget* window, int width, int height);

// Lists `states` in the window's _NET_WM_STATE, replacing those listed before, as a window
// manager does: GDK reads them as the property changes. False when the window is not realized
// or not on X11.
bool set_window_manager_states(GtkWidget* window, std::initializer_list<WmState> states);

}  // namespace qor_testing
