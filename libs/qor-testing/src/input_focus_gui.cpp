// The X input focus for test windows: the test display has no window manager to give it.
#include "qor_testing/input_focus.hpp"

#include <gdk/x11/gdkx.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "qor_testing/gui_environment.hpp"

namespace qor_testing {

// Gives test windows keyboard focus and pointer input through the X server, so that GTK receives
// them as real events. Focus is set by direct Xlib requests, while pointer actions go through the
// xdotool program, with positions that x_point_of works out relative to an X window. Widgets have
// to be mapped on an X11 surface, otherwise the focus request, click and drag return false. GTK
// sees the resulting events only when its main loop runs.
bool request_x_input_focus(GtkWidget* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  GdkDisplay* display = gtk_widget_get_display(window);
  if (!gtk_widget_get_mapped(window) || !GDK_IS_X11_SURFACE(surface) ||
      !GDK_IS_X11_DISPLAY(display)) {
    return false;
  }
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  XSetInputFocus(xdisplay, gdk_x11_surface_get_xid(surface), RevertToParent, CurrentTime);
  XFlush(xdisplay);  // else the request may wait in Xlib's buffer for the next one
  return true;
}

// `any` merely supplies the display, which must be an X11 one. With the focus on None the server
// discards key presses until a focus is set again.
void clear_x_input_focus(GtkWidget* any) {
  Display* xdisplay = gdk_x11_display_get_xdisplay(gtk_widget_get_display(any));
  XSetInputFocus(xdisplay, None, RevertToNone, CurrentTime);
  XFlush(xdisplay);
}

// `fx` and `fy` are fractions of the widget's size. A widget at x 20 and 100 wide, with fx 0.5 and
// a surface offset of 10, gives 20 + 50 + 10 = 80.
std::optional<XPoint> x_point_of(GtkWidget* widget, double fx, double fy) {
  if (widget == nullptr || !gtk_widget_get_mapped(widget)) return std::nullopt;
  GtkNative* native = gtk_widget_get_native(widget);
  GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &bounds)) return std::nullopt;
  // Widget coordinates of the native start past its shadow and margins on the surface.
  double dx = 0;
  double dy = 0;
  gtk_native_get_surface_transform(native, &dx, &dy);
  return XPoint{gdk_x11_surface_get_xid(surface),
                static_cast<int>(bounds.origin.x + bounds.size.width * fx + dx),
                static_cast<int>(bounds.origin.y + bounds.size.height * fy + dy)};
}

bool click_with_pointer(GtkWidget* widget) {
  const std::optional<XPoint> at = x_point_of(widget);
  if (!at) return false;
  const std::string command = "xdotool mousemove --window " + std::to_string(at->window) + " " +
                              std::to_string(at->x) + " " + std::to_string(at->y) + " click 1";
  return std::system(command.c_str()) == 0;
}

// Returns as soon as xdotool has started; the drag then takes about a second, during which the
// caller must keep the main loop running. Both widgets must share one X window, because every move
// is given relative to it.
bool start_pointer_drag(GtkWidget* from, GtkWidget* to, double fx, double fy) {
  const std::optional<XPoint> start = x_point_of(from);
  const std::optional<XPoint> end = x_point_of(to, fx, fy);
  if (!start || !end || start->window != end->window) return false;
  const std::string window = std::to_string(start->window);
  const auto move = [&](int x, int y) {
    return " mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
           " sleep 0.05";
  };
  std::string command = "xdotool" + move(start->x, start->y) + " mousedown 1 sleep 0.1";
  constexpr int kSteps = 12;
  for (int step = 1; step <= kSteps; ++step) {
    // Multiplying before dividing makes the last step land exactly on the end: from 10 to 130,
    // step 1 gives 20 and step 12 gives 130.
    command += move(start->x + (end->x - start->x) * step / kSteps,
                    start->y + (end->y - start->y) * step / kSteps);
  }
  command += " sleep 0.3 mouseup 1";
  return g_spawn_command_line_async(command.c_str(), nullptr) != FALSE;
}

// The command runs on a second thread so that this one can go on handling GTK events meanwhile.
// After 30 seconds the result is false, but the join still waits for the command, since the thread
// uses these locals.
bool run_xdotool(const std::string& arguments) {
  std::atomic<bool> done{false};
  int status = -1;
  std::thread run([&] {
    status = std::system(("xdotool " + arguments).c_str());
    done = true;
  });
  const bool finished =
      pump_until([&] { return done.load(); }, std::chrono::seconds(30));
  run.join();
  return finished && status == 0;
}

// The leading space lets several such pieces be strung together into the arguments of one xdotool
// call.
std::string pointer_moved_to(const XPoint& at) {
  return " mousemove --window " + std::to_string(at.window) + " " + std::to_string(at.x) + " " +
         std::to_string(at.y);
}

}  // namespace qor_testing
