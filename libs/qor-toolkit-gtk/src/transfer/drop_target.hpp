#pragma once
// Drop targets of nodes: an asynchronous GTK drop target for the node's MIME types and the
// program's transfer type, which asks the node's accept callback about each drag and reads an
// accepted drop before handing it to on_drop. Main thread.

#include <gtk/gtk.h>

#include <vector>

#include "qor_toolkit_gtk/drag_and_drop.hpp"

namespace qor_toolkit_gtk {

// Adds the drop target (action copy) to the widget; each of its handlers keeps a copy of the
// description.
void install_drop_target_controller(GtkWidget* widget, DropTargetSpec description);

// What the target's accept callback answers, when it is one of the offer's actions; else none.
DropAction negotiate_drop_action(const DropTargetSpec& description, const DropOffer& offer);

// Asks accept once more and, when it still answers one of the offered actions, hands the items
// to on_drop; answers the action performed (none when refused).
DropAction deliver_drop(const DropTargetSpec& description, const DropOffer& offer,
                        std::vector<TransferItem> items);

// The offer of a GDK drop at (x, y) in the target's widget.
DropOffer drop_offer_of(GdkDrop* drop, double x, double y);

// GDK's form of an action; anything but copy and move is none.
GdkDragAction gdk_drag_action(DropAction action) noexcept;

}  // namespace qor_toolkit_gtk
