#pragma once
// Drag sources of nodes: a GTK drag source whose content is the node's items, both as one
// payload of the program's transfer type and as the first item's own representations for other
// programs. Main thread.

#include <gtk/gtk.h>

#include <cstdint>

#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/drag_and_drop.hpp"

namespace qor_toolkit_gtk {

// Adds a drag source with the action copy to the widget; the provider goes with the controller.
void install_drag_source_controller(GtkWidget* widget, DragPayloadProvider provider);

// The "prepare" step: the content for a drag starting at (x, y), or none (no drag) when the
// provider gives nothing or its items cannot be encoded. Sets the drag icon to a live picture of
// the source's widget.
qor_core::GRef<GdkContentProvider> transfer_content_provider(GtkDragSource* source, double x,
                                                             double y,
                                                             const DragPayloadProvider& provider);

// A pointer position as a drag icon's hot spot: cut to whole pixels, held to 32 bits, NaN as 0.
std::int32_t hot_spot_pixel(double position) noexcept;

}  // namespace qor_toolkit_gtk
