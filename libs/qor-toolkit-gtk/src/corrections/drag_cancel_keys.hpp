#pragma once

// Corrects how a drag ends on X11, seen on GTK 4.8. For the time of a drag GDK grabs Escape on the
// root window, so the key reaches no window of the program, and never hands it to the drag: the
// drag goes on and the release drops. A press of another button is not taken as a cancel either,
// and its release drops where the pointer is. Here Escape, or a press of a button other than the
// drag's (wheels aside), cancels the drag. Main thread.

#include <gtk/gtk.h>

#include "qor/function.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

// Calls `cancel` at Escape or at a press of another button than `drag_button` for as long as it
// lives, when `display` is an X11 display; on others it watches nothing, GDK cancelling there
// itself. The key or press that cancels goes no further.
class DragCancelWatch {
 public:
  DragCancelWatch(GdkDisplay* display, guint drag_button, qor::SharedFn<void()> cancel);
  ~DragCancelWatch();
  DragCancelWatch(const DragCancelWatch&) = delete;
  DragCancelWatch& operator=(const DragCancelWatch&) = delete;

 private:
  qor_core::GWeak<GdkDisplay> display_;
  gulong handler_ = 0;
};

}  // namespace qor_toolkit_gtk
