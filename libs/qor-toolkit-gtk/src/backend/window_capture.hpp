#pragma once

// Window captures: a widget rendered to PNG bytes at the capture scale the environment asks for.
// Main thread.

#include <gtk/gtk.h>

#include "qor/expected.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_toolkit_gtk {

// The widget as PNG bytes. With a capture scale (QOR_CAPTURE_SCALE) the picture is scaled by it
// and laid on the opaque background of the current appearance; without one it is the widget's
// own size and transparent parts stay transparent. Fails with "zero-size window", "empty render
// node", "no native" or "no renderer".
qor::Expected<qor_core::Bytes> capture_window_png(GtkWidget* widget);

}  // namespace qor_toolkit_gtk
