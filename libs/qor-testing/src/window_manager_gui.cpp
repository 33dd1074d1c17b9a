// A window manager's requests and properties for test windows: the test display runs none.
#include "qor_testing/window_manager.hpp"

#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>

#include <vector>

namespace qor_testing {
namespace {

struct XWindow {
  Display* display = nullptr;
  Window window = 0;
};

// Answers false and leaves out untouched when the window has no surface yet, as before it is
// realized, or when the display is not X11.
bool x_window_of(GtkWidget* window, XWindow& out) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  GdkDisplay* display = gtk_widget_get_display(window);
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface) || !GDK_IS_X11_DISPLAY(display)) {
    return false;
  }
  out = {gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface)};
  return true;
}

const char* atom_name(WmState state) {
  switch (state) {
    case WmState::MaximizedVertically:
      return "_NET_WM_STATE_MAXIMIZED_VERT";
    case WmState::MaximizedHorizontally:
      return "_NET_WM_STATE_MAXIMIZED_HORZ";
    case WmState::Fullscreen:
      return "_NET_WM_STATE_FULLSCREEN";
  }
  // Reached only by a value outside the cases above.
  return "";
}

}  // namespace

bool resize_as_window_manager(GtkWidget* window, int width, int height) {
  XWindow x;
  if (!gtk_widget_get_mapped(window) || !x_window_of(window, x)) return false;
  // Both sizes must be above zero: X refuses a zero size with BadValue, and the cast turns -1 into
  // 4294967295.
  XResizeWindow(x.display, x.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(x.display);  // else the request may wait in Xlib's buffer for the next one
  return true;
}

bool set_window_manager_states(GtkWidget* window, std::initializer_list<WmState> states) {
  XWindow x;
  if (!x_window_of(window, x)) return false;
  std::vector<Atom> atoms;
  for (const WmState state : states) {
    // False lets the server create an atom that doesn't exist yet, instead of answering None.
    atoms.push_back(XInternAtom(x.display, atom_name(state), False));
  }
  // The list replaces the whole property, so states from an earlier call that are not repeated
  // disappear, and an empty list leaves no states. Format 32 makes Xlib read an array of longs,
  // which matches Atom even where a long has 64 bits.
  XChangeProperty(x.display, x.window, XInternAtom(x.display, "_NET_WM_STATE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                  static_cast<int>(atoms.size()));
  XFlush(x.display);
  return true;
}

}  // namespace qor_testing
