// Gesture controllers per widget and family, scroll reveal and the top-edge overshoot.
#include "input/gestures.hpp"

#include "input/deferred_tasks.hpp"
#include "input/input_records.hpp"
#include "input/signal_events.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GestureKind;

// Moves one axis of a scrolled window. GtkAdjustment clamps the value it is given to its own
// range, so a span past the content's end scrolls only as far as the content goes.
void reveal_on(GtkAdjustment* adjustment, double start, double length) {
  const double value = gtk_adjustment_get_value(adjustment);
  const double page = gtk_adjustment_get_page_size(adjustment);
  gtk_adjustment_set_value(adjustment, reveal_value(value, page, start, length));
}

}  // namespace

// The result is a family that install_gesture has a case for; the default also catches kinds that
// are already Tap.
GestureKind gesture_family(GestureKind kind) {
  switch (kind) {
    case GestureKind::Drag:
    case GestureKind::Hover:
    case GestureKind::Pinch:
    case GestureKind::Pan:
      return kind;
    default:
      return GestureKind::Tap;
  }
}

void install_gesture(GtkWidget* widget, std::uint64_t node, GestureKind kind) {
  // Several kinds share the tap family: one controller serves them all, so a tap is never
  // reported twice.
  const GestureKind family = gesture_family(kind);
  // The bit is numbered by the family, not the kind, so two kinds of one family share a mark. A
  // later call for a marked family returns early, and the handlers keep the node id of the first
  // call.
  const std::uint64_t bit = std::uint64_t{1} << static_cast<unsigned>(family);
  const std::uint64_t marks = input_records().gesture_marks.lookup(widget).value_or(0);
  if ((marks & bit) != 0) return;
  (void)input_records().gesture_marks.insert(widget, marks | bit);
  switch (family) {
    case GestureKind::Drag:
      connect_drag_events(widget, node);
      break;
    case GestureKind::Hover:
      connect_pointer_events(widget, node);
      break;
    case GestureKind::Pinch:
      connect_zoom_events(widget, node);
      break;
    case GestureKind::Pan:
      connect_scroll_events(widget, node, !GTK_IS_DRAWING_AREA(widget));
      break;
    default:
      connect_tap_events(widget, node);
      break;
  }
}

// With value 100 and page 50, a span of 180 to 200 gives 150, and one starting at 40 gives 40. A
// span from 180 to 260 would give 210, but its start is smaller, so 180 is returned.
double reveal_value(double value, double page, double start, double length) {
  const double end = start + length;
  const double target = end > value + page ? end - page : value;
  return start < target ? start : target;
}

void reveal_rect(GtkWidget* widget, double x, double y, double width, double height) {
  if (!GTK_IS_SCROLLED_WINDOW(widget)) return;
  auto* scrolled = GTK_SCROLLED_WINDOW(widget);
  reveal_on(gtk_scrolled_window_get_vadjustment(scrolled), y, height);
  reveal_on(gtk_scrolled_window_get_hadjustment(scrolled), x, width);
}

void report_top_overshoot(GtkWidget* widget, std::uint64_t node) {
  if (!GTK_IS_SCROLLED_WINDOW(widget)) return;
  qor_core::connect(widget, "edge-overshot", [node](GtkScrolledWindow*, GtkPositionType edge) {
    if (edge != GTK_POS_TOP) return;
    // Posted, so the node's handlers run after GTK has finished with the overshoot signal.
    post_idle_task([node] {
      emit_event(node, qor_core::TreeEvent::Named{"", "pullrefresh:begin", 0});
    });
  });
}

}  // namespace qor_toolkit_gtk
