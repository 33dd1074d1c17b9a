// Gesture controllers per widget and family, scroll reveal and the top-edge overshoot.
#include "input/gestures.hpp"

#include "backend/backend_state.hpp"
#include "input/deferred_tasks.hpp"
#include "input/signal_events.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::uint8_t kTap = 0;
constexpr std::uint8_t kDrag = 2;
constexpr std::uint8_t kPointer = 3;
constexpr std::uint8_t kZoom = 4;
constexpr std::uint8_t kScroll = 5;

void reveal_on(GtkAdjustment* adjustment, double start, double length) {
  const double value = gtk_adjustment_get_value(adjustment);
  const double page = gtk_adjustment_get_page_size(adjustment);
  gtk_adjustment_set_value(adjustment, reveal_value(value, page, start, length));
}

}  // namespace

std::uint8_t gesture_family(std::uint8_t type) {
  switch (type) {
    case kDrag:
    case kPointer:
    case kZoom:
    case kScroll:
      return type;
    default:
      return kTap;
  }
}

void install_gesture(GtkWidget* widget, std::uint64_t node, std::uint8_t type) {
  // Several type bytes share the tap family: one controller serves them all, so a tap is never
  // reported twice.
  const std::uint8_t family = gesture_family(type);
  const std::uint64_t bit = std::uint64_t{1} << family;
  BackendThreadState& state = backend_state();
  const std::uint64_t marks = state.gesture_marks.lookup(widget).value_or(0);
  if ((marks & bit) != 0) return;
  (void)state.gesture_marks.insert(widget, marks | bit);
  switch (family) {
    case kDrag:
      connect_drag_events(widget, node);
      break;
    case kPointer:
      connect_pointer_events(widget, node);
      break;
    case kZoom:
      connect_zoom_events(widget, node);
      break;
    case kScroll:
      connect_scroll_events(widget, node, !GTK_IS_DRAWING_AREA(widget));
      break;
    default:
      connect_tap_events(widget, node);
      break;
  }
}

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
    post_idle_task([node] {
      emit_event(node, qor_core::TreeEvent::Named{"", "pullrefresh:begin", 0});
    });
  });
}

}  // namespace qor_toolkit_gtk
