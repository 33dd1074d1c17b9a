#pragma once

// The event controllers of a GTK widget, for tests that press a gesture or count controllers.

#include <gtk/gtk.h>

#include <vector>

#include "qor_core/gobject.hpp"

namespace qor_testing {

// Every controller on the widget, held, in the order they were added.
std::vector<qor_core::GRef<GtkEventController>> widget_controllers(GtkWidget* widget);

}  // namespace qor_testing
