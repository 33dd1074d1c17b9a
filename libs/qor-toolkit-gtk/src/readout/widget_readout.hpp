#pragma once
// What automation reads off a native widget, and how a node's accessibility record reaches its
// widget. Main thread.

#include <gtk/gtk.h>

#include "qor_core/accessibility.hpp"
#include "qor_core/tree_records.hpp"

namespace qor_toolkit_gtk {

// Sensitivity, visibility, bounds against the content of the nearest toolbar view (only while
// mapped), and the text, checked state or number the control shows. The accessibility fields
// and the native-checks flag stay empty.
qor_core::NativeInspection inspect_native_widget(GtkWidget* widget);

// The element id becomes the widget name; label, description and value text become accessible
// properties; the role is set only before the widget joins a window; selected and hidden become
// accessible states.
void apply_widget_accessibility(GtkWidget* widget, const qor_core::AccessibilityInfo& info);

}  // namespace qor_toolkit_gtk
