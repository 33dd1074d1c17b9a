#pragma once

// The tree's one-shot frame callbacks on a widget's frame clock. Main thread.

#include <gtk/gtk.h>

#include "qor/function.hpp"
#include "qor_core/tree_records.hpp"

namespace qor_toolkit_gtk {

// Runs `callback` once in the update of the widget's next frame (its first one, for a widget not
// realized yet) with the frame time in seconds. Cancelling the guard before that frame removes
// the tick; after it, or once the widget is gone, it does nothing.
qor_core::TickGuard add_frame_callback(
    GtkWidget* widget, qor::UniqueFunction<void(const qor_core::FrameInfo&)> callback);

}  // namespace qor_toolkit_gtk
