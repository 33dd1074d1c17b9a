#pragma once

// Gesture recognisers of node widgets, scroll reveal and pull-to-refresh. Main thread.

#include <gtk/gtk.h>

#include <cstdint>

#include "qor_core/tree_event.hpp"

namespace qor_toolkit_gtk {

// The controller family a gesture kind asks for: drag, hover (the pointer), pinch (zoom) and pan
// (scroll) have their own; every other kind is served by the tap's.
qor_core::GestureKind gesture_family(qor_core::GestureKind kind);

// Adds the family's controller to the widget once per (widget, family): drag kind 16, pointer
// kind 19, zoom kind 17, scroll kind 18, tap kind 12. The scroll controller of any widget but a
// drawing area runs in the capture phase and leaves mostly vertical scrolling to the enclosing
// scrolled window.
void install_gesture(GtkWidget* widget, std::uint64_t node, qor_core::GestureKind kind);

// The adjustment value that brings [start, start + length) into a page of `page` at `value`:
// the end when it lies below the page, and the start wins when the span is taller than the page.
double reveal_value(double value, double page, double start, double length);

// Scrolls a scrolled window so that the rectangle is visible, vertical axis first; other widgets
// are left alone.
void reveal_rect(GtkWidget* widget, double x, double y, double width, double height);

// Pull-to-refresh: an overshoot at the top edge of a scrolled window posts kind 33
// "pullrefresh:begin" to the node at idle priority; other edges and other widgets do nothing.
void report_top_overshoot(GtkWidget* widget, std::uint64_t node);

}  // namespace qor_toolkit_gtk
