#pragma once

// Corrects how a drag ends on X11, seen on GTK 4.8. For the time of a drag GDK grabs Escape on the
// root window, so the key reaches no window of the program, and never hands it to the drag: the
// drag goes on and the release drops. The drag holds every other key, so no shortcut acts
// (Primary+Q does not quit). A press of another button is not taken as a cancel either, and its
// release drops where the pointer is. Here Escape, or a press of a button other than the drag's
// (wheels aside), cancels the drag and goes no further; another key (modifiers aside) cancels it
// and then does what it does without a drag. Main thread.

#include <gtk/gtk.h>

#include "qor/function.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

// Calls `cancel` at a key or at a press of another button than `drag_button` for as long as it
// lives, when `display` is an X11 display; on others it watches nothing, GDK cancelling there
// itself. Escape and the press go no further; another key goes on once `cancel` has run.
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
