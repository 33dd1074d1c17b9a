// The X input focus for test windows: the test display has no window manager to give it.
#include "qor_testing/input_focus.hpp"

#include <gdk/x11/gdkx.h>

namespace qor_testing {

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

void clear_x_input_focus(GtkWidget* any) {
  Display* xdisplay = gdk_x11_display_get_xdisplay(gtk_widget_get_display(any));
  XSetInputFocus(xdisplay, None, RevertToNone, CurrentTime);
  XFlush(xdisplay);
}

}  // namespace qor_testing
