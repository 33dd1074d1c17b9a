// Kept apart from the benchmarks' files: Xlib's macros (None, Status, Always…) stay here.
#include "x_input_focus.hpp"

#include <gdk/x11/gdkx.h>

namespace qor_bench {

// Sends the focus request straight to the X server, then iterates the main context, since GTK
// marks the window active only after handling the resulting focus event.
bool take_x_input_focus(GtkWidget* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  GdkDisplay* display = gtk_widget_get_display(window);
  // X answers a focus request for a window that is not viewable with an error.
  if (!gtk_widget_get_mapped(window) || !GDK_IS_X11_SURFACE(surface) ||
      !GDK_IS_X11_DISPLAY(display)) {
    return false;
  }
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  XSetInputFocus(xdisplay, gdk_x11_surface_get_xid(surface), RevertToParent, CurrentTime);
  XFlush(xdisplay);
  const gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (!gtk_window_is_active(GTK_WINDOW(window)) && g_get_monotonic_time() < deadline) {
    // Does not block, so the deadline is checked even when no event arrives.
    g_main_context_iteration(nullptr, FALSE);
  }
  return gtk_window_is_active(GTK_WINDOW(window)) != FALSE;
}

}  // namespace qor_bench
