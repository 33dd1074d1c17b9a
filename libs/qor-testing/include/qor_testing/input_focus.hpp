#pragma once

// The X input focus for test windows. Xlib's macros (None, Status, Always…) stay in the one
// file that calls it, away from the test files.

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace qor_testing {

// Asks the X server to give the window the input focus (the test display runs no window
// manager). False when the window is not mapped or not on X11.
bool request_x_input_focus(GtkWidget* window);
// Moves the X input focus away from every window of the display `any` is on.
void clear_x_input_focus(GtkWidget* any);

// A point of a shown widget as the X server places it: the X window of the widget's surface (the
// main window's, or a popover's own) and the point's offset in it.
struct XPoint {
  unsigned long window = 0;
  int x = 0;
  int y = 0;
};
// The point at the fractions (`fx`, `fy`) of the widget's width and height (the centre by
// default); none when the widget is not mapped or not on X11.
std::optional<XPoint> x_point_of(GtkWidget* widget, double fx = 0.5, double fy = 0.5);
// Moves the pointer onto the widget's centre and clicks the primary button there, through the X
// test extension (xdotool), as a mouse does; false when the widget is not shown or xdotool fails.
bool click_with_pointer(GtkWidget* widget);
// Starts a drag with the primary button from the centre of `from` to the point at the fractions
// (`fx`, `fy`) of `to`, in small steps as a hand moves, through xdotool run in the background:
// the caller runs the main loop meanwhile, which the drag needs. False when either widget is not
// shown on the same X window or xdotool cannot start.
bool start_pointer_drag(GtkWidget* from, GtkWidget* to, double fx = 0.5, double fy = 0.5);
// Runs xdotool with `arguments` on a thread of its own and the main loop meanwhile, as a held
// drag needs; false when xdotool fails or has not ended within 30 s.
bool run_xdotool(const std::string& arguments);
// xdotool's words that move the pointer to `at`, a space before them.
std::string pointer_moved_to(const XPoint& at);

}  // namespace qor_testing
