#pragma once

// The spinner form of the progress control, for a progress node without a value. Main thread.

#include <gtk/gtk.h>

#include "qor/any_box.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

struct SpinnerProps {
  bool spinning = false;
  bool large = false;
};

// The update that starts or stops a spinner.
struct SpinnerActive {
  bool active = false;
};

// A GtkSpinner of 24 by 24 (48 by 48 when large), recorded in the spinner registry, spinning when
// asked.
qor_core::GRef<GObject> build_spinner(const SpinnerProps& props);

// Starts or stops the spinner; an update for another widget or of another type is ignored.
void update_spinner(GtkWidget* widget, qor::AnyRef update);

}  // namespace qor_toolkit_gtk
