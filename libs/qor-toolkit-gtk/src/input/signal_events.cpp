/*
 * Turns GTK signals of widgets, windows and the application into tree events addressed to a node
 * id. The connect functions attach handlers or event controllers that capture the node and pass
 * what they read to emit_event. In gesture events the last number is the phase: 0 for the start, 1
 * for a step and 2 for the end. Values set by the program on a switch or entry go through the
 * quiet setters, which mark the widget in per-thread state so that its handler drops the echo.
 * Application activity and window state are compared with the last recorded value, so repeats are
 * not reported unless forced.
 */
#include "input/signal_events.hpp"

#include <cmath>
#include <memory>

#include "backend/backend_state.hpp"
#include "qor/log.hpp"
#include "qor/parse.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "shell/shell_records.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::connect;
using qor_core::TreeEvent;

constexpr std::string_view kSignalsTarget = "qor_toolkit_gtk";
// Multiplies wheel scrolling, which GTK counts in notches; other units pass through unscaled.
constexpr double kWheelStep = 40.0;

// The last pointer position, or the drag's start, shared by the handlers of one controller.
struct PointerState {
  double x = 0;
  double y = 0;
};

// The switch or entry the backend is setting from the bound value, whose "notify::active" or
// "changed" is that update's echo and not the user's.
struct QuietSetState {
  // Null while no quiet set is running. Handlers only compare these pointers with the emitting
  // widget.
  GtkSwitch* being_set = nullptr;
  GtkEditable* text_being_set = nullptr;
};

thread_local constinit qor::ThreadSlot<QuietSetState> t_quiet_set{"quiet set state"};

// The widget takes ownership of the controller; the returned pointer is borrowed and lasts only as
// long as the widget keeps it.
GtkEventController* add_controller(GtkWidget* widget, GtkEventController* controller) {
  gtk_widget_add_controller(widget, controller);
  return controller;
}

// GTK has no centre to give when no touch point is active, which can be so as a gesture ends; the
// origin is reported then.
std::pair<double, double> zoom_centre(GtkGesture* gesture) {
  double x = 0, y = 0;
  if (!gtk_gesture_get_bounding_box_center(gesture, &x, &y)) return {0, 0};
  return {x, y};
}

}  // namespace

void connect_button_events(GtkButton* button, std::uint64_t node) {
  connect(button, "clicked", [node](GtkButton*) { emit_event(node, TreeEvent::Clicked{}); });
}

void connect_entry_events(GtkEntry* entry, std::uint64_t node) {
  connect(entry, "changed", [node](GtkEditable* editable) {
    // Only the entry being set is silenced; another entry that changes in response still reports
    // its text.
    if (t_quiet_set.get().text_being_set == editable) return;
    emit_event(node, TreeEvent::TextChanged{gtk_editable_get_text(editable)});
  });
  connect(entry, "activate", [node](GtkEntry*) { emit_event(node, TreeEvent::Submitted{}); });
}

void connect_switch_events(GtkSwitch* toggle, std::uint64_t node) {
  connect(toggle, "notify::active", [node](GtkSwitch* self, GParamSpec*) {
    if (t_quiet_set.get().being_set == self) return;
    emit_event(node, TreeEvent::Toggled{gtk_switch_get_active(self) != FALSE});
  });
}

void set_switch_active_quietly(GtkSwitch* toggle, bool on) {
  QuietSetState& sync = t_quiet_set.get();
  // The former mark is put back afterwards, not cleared, so a quiet set started by a handler
  // inside this one does not end the outer one's silence. This relies on the notification arriving
  // during the setter call.
  GtkSwitch* const previous = sync.being_set;
  sync.being_set = toggle;
  gtk_switch_set_active(toggle, on);
  sync.being_set = previous;
}

void set_entry_text_quietly(GtkEntry* entry, const char* text) {
  QuietSetState& sync = t_quiet_set.get();
  GtkEditable* const previous = sync.text_being_set;
  sync.text_being_set = GTK_EDITABLE(entry);
  gtk_editable_set_text(GTK_EDITABLE(entry), text);
  sync.text_being_set = previous;
}

// Each change of value is reported as it happens, and a commit follows when a key or the pointer
// is released. The commit reads the value at that moment.
void connect_scale_events(GtkScale* scale, std::uint64_t node) {
  connect(scale, "value-changed", [node](GtkRange* range) {
    emit_event(node, TreeEvent::ValueChanged{gtk_range_get_value(range)});
  });
  GtkRange* range = GTK_RANGE(scale);
  // The bare range pointer is good for as long as the handlers exist, since their controllers
  // belong to the scale itself.
  auto commit = [node, range] {
    emit_event(node, TreeEvent::ValueCommitted{gtk_range_get_value(range)});
  };
  GtkEventController* keys = add_controller(GTK_WIDGET(scale), gtk_event_controller_key_new());
  // Releasing any key commits, even one that left the value as it was.
  connect(keys, "key-released",
          [commit](GtkEventControllerKey*, guint, guint, GdkModifierType) { commit(); });
  GtkEventController* click =
      add_controller(GTK_WIDGET(scale), GTK_EVENT_CONTROLLER(gtk_gesture_click_new()));
  connect(click, "released", [commit](GtkGestureClick*, int, double, double) { commit(); });
}

// Reports every change of the divider position, including those made by the program; there is no
// quiet setter for it.
void connect_paned_events(GtkPaned* paned, std::uint64_t node) {
  connect(paned, "notify::position", [node](GtkPaned* self, GParamSpec*) {
    emit_event(node, TreeEvent::ValueChanged{static_cast<double>(gtk_paned_get_position(self))});
  });
}

// GTK's focus controller counts the widget's descendants as inside, so moving the focus between
// two of them reports neither a gain nor a loss.
void connect_focus_events(GtkWidget* widget, std::uint64_t node) {
  GtkEventController* focus = add_controller(widget, gtk_event_controller_focus_new());
  connect(focus, "enter",
          [node](GtkEventControllerFocus*) { emit_event(node, TreeEvent::FocusChanged{true}); });
  connect(focus, "leave",
          [node](GtkEventControllerFocus*) { emit_event(node, TreeEvent::FocusChanged{false}); });
}

GtkEventController* connect_text_area_submit(GtkWidget* text_view, std::uint64_t node) {
  GtkEventController* keys = add_controller(text_view, gtk_event_controller_key_new());
  connect(keys, "key-pressed", gboolean{FALSE},
          [node](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) -> gboolean {
            // Keys that do not submit, Shift+Enter among them, go on to the text view and edit the
            // text as usual.
            if (!is_submit_key(keyval, state)) return FALSE;
            emit_event(node, TreeEvent::Submitted{});
            // Marks the key as handled, which keeps Enter from also adding a line break.
            return TRUE;
          });
  return keys;
}

void connect_zoom_events(GtkWidget* widget, std::uint64_t node) {
  GtkEventController* zoom = add_controller(widget, GTK_EVENT_CONTROLLER(gtk_gesture_zoom_new()));
  connect(zoom, "begin", [node](GtkGesture* gesture, GdkEventSequence*) {
    const auto [x, y] = zoom_centre(gesture);
    // No scaling has happened at the start, so the scale is 1.0; later events carry the scale
    // relative to this start.
    emit_event(node, TreeEvent::Pinched{1.0, x, y, 0});
  });
  connect(zoom, "scale-changed", [node](GtkGestureZoom* gesture, double scale) {
    const auto [x, y] = zoom_centre(GTK_GESTURE(gesture));
    emit_event(node, TreeEvent::Pinched{scale, x, y, 1});
  });
  connect(zoom, "end", [node](GtkGesture* gesture, GdkEventSequence*) {
    const auto [x, y] = zoom_centre(gesture);
    emit_event(node, TreeEvent::Pinched{gtk_gesture_zoom_get_scale_delta(GTK_GESTURE_ZOOM(gesture)),
                                        x, y, 2});
  });
}

void connect_scroll_events(GtkWidget* widget, std::uint64_t node, bool horizontal_only) {
  GtkEventController* scroll =
      gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
  // In the capture phase this widget sees the scroll before its descendants do, so it can take
  // horizontal steps first.
  if (horizontal_only) gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
  add_controller(widget, scroll);
  // Start and end are reported whatever the direction, so a vertical scroll under horizontal_only
  // gives phases 0 and 2 with no steps between.
  connect(scroll, "scroll-begin", [node](GtkEventControllerScroll*) {
    emit_event(node, TreeEvent::Panned{0, 0, 0, 0, 0});
  });
  connect(
      scroll, "scroll", gboolean{FALSE},
      [node, horizontal_only](GtkEventControllerScroll* self, double dx, double dy) -> gboolean {
        if (horizontal_only && leaves_vertical_scroll(dx, dy)) return FALSE;
        emit_event(node, scroll_step(dx, dy, gtk_event_controller_scroll_get_unit(self)));
        return TRUE;
      });
  connect(scroll, "scroll-end", [node](GtkEventControllerScroll*) {
    emit_event(node, TreeEvent::Panned{0, 0, 0, 0, 2});
  });
}

void connect_tap_events(GtkWidget* widget, std::uint64_t node) {
  GtkEventController* click = add_controller(widget, GTK_EVENT_CONTROLLER(gtk_gesture_click_new()));
  // The press count is ignored: a double click reports two taps, each at the point of release.
  connect(click, "released", [node](GtkGestureClick*, int, double x, double y) {
    emit_event(node, TreeEvent::Tapped{x, y});
  });
}

void connect_pointer_events(GtkWidget* widget, std::uint64_t node) {
  // The leave signal carries no position, so enter and motion store theirs here for it. The
  // handlers share ownership, and the state goes away with the last of them.
  auto last = std::make_shared<PointerState>();
  GtkEventController* motion = add_controller(widget, gtk_event_controller_motion_new());
  connect(motion, "enter", [node, last](GtkEventControllerMotion*, double x, double y) {
    *last = {x, y};
    emit_event(node, TreeEvent::Hovered{x, y, 0});
  });
  connect(motion, "motion", [node, last](GtkEventControllerMotion*, double x, double y) {
    *last = {x, y};
    emit_event(node, TreeEvent::Hovered{x, y, 1});
  });
  connect(motion, "leave", [node, last](GtkEventControllerMotion*) {
    emit_event(node, TreeEvent::Hovered{last->x, last->y, 2});
  });
}

void connect_drag_events(GtkWidget* widget, std::uint64_t node) {
  auto start = std::make_shared<PointerState>();
  GtkEventController* drag = add_controller(widget, GTK_EVENT_CONTROLLER(gtk_gesture_drag_new()));
  connect(drag, "drag-begin", [node, start](GtkGestureDrag*, double x, double y) {
    *start = {x, y};
    emit_event(node, TreeEvent::Dragged{x, y, 0, 0, 0});
  });
  connect(drag, "drag-update", [node, start](GtkGestureDrag*, double dx, double dy) {
    // GTK gives updates as offsets from the start. A drag begun at (10, 20) and moved by (5, -3)
    // reports position (15, 17) along with that offset.
    emit_event(node, TreeEvent::Dragged{start->x + dx, start->y + dy, dx, dy, 1});
  });
  connect(drag, "drag-end", [node, start](GtkGestureDrag*, double dx, double dy) {
    emit_event(node, TreeEvent::Dragged{start->x + dx, start->y + dy, dx, dy, 2});
  });
}

void connect_application_events(GApplication* application) {
  connect(application, "shutdown", [](GApplication*) {
    emit_event(qor_core::kWindowRootBits,
               TreeEvent::Lifecycle{qor_core::LifecyclePhase::WillTerminate});
  });
}

// The signs are flipped: one wheel notch down, dy = 1, gives a vertical pan of -40, while a
// touchpad's dy of 3 in surface units gives -3.
TreeEvent::Panned scroll_step(double dx, double dy, GdkScrollUnit unit) {
  const double factor = unit == GDK_SCROLL_UNIT_WHEEL ? kWheelStep : 1.0;
  return TreeEvent::Panned{-dx * factor, -dy * factor, 0, 0, 1};
}

// A tie counts as vertical: (3, 3) is left alone, while (4, -3) is taken as horizontal.
bool leaves_vertical_scroll(double dx, double dy) { return std::fabs(dy) >= std::fabs(dx); }

bool is_submit_key(guint keyval, GdkModifierType state) {
  // Return is 0xff0d and keypad Enter 0xff8d, so setting bit 0x80 makes both match in one
  // comparison.
  return (keyval | 0x80) == GDK_KEY_KP_Enter && (state & GDK_SHIFT_MASK) == 0;
}

std::optional<std::uint64_t> page_index_of_child_name(std::string_view name) {
  if (!name.starts_with('p')) return std::nullopt;
  const auto number = qor::parse_int<std::uint64_t>(name.substr(1));
  // Names count from 1 and indexes from 0: "p1" gives 0. Zero is refused because subtracting 1
  // would wrap to the largest index.
  if (!number || *number == 0) return std::nullopt;
  return *number - 1;
}

std::optional<std::uint64_t> tree_row_key(std::string_view text) {
  return qor::parse_int<std::uint64_t>(text);
}

// The application counts as active while at least one of its windows is, so a change of active
// window is silent if one is active when this runs.
void check_application_activity(GtkApplication* application) {
  bool active = false;
  for (GList* item = gtk_application_get_windows(application); item != nullptr; item = item->next) {
    active = active || gtk_window_is_active(GTK_WINDOW(item->data)) != FALSE;
  }
  BackendThreadState& state = backend_state();
  if (state.any_window_active == active) return;
  // Stored before the event goes out, so a nested check from a handler sees the new value and does
  // not report it twice.
  state.any_window_active = active;
  emit_event(qor_core::kWindowRootBits,
             TreeEvent::Lifecycle{active ? qor_core::LifecyclePhase::DidBecomeActive
                                         : qor_core::LifecyclePhase::WillResignActive});
}

void report_window_state(GtkWindow* window, bool force) {
  auto found = shell_records().windows.lookup(GTK_WIDGET(window));
  if (!found) return;
  BackendWindowRecord& record = **found;
  std::uint8_t state = 0;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // Minimized is tested first and wins over the other states. The latch alone is enough, even
  // without a surface. Fullscreen comes before maximized because a window can be both.
  if (record.minimize_latch ||
      (surface != nullptr && GDK_IS_TOPLEVEL(surface) &&
       (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0)) {
    state = 1;
  } else if (gtk_window_is_fullscreen(window)) {
    state = 3;
  } else if (gtk_window_is_maximized(window)) {
    state = 2;
  }
  const bool changed = state != record.state;
  record.state = state;
  // With force, an unchanged state is sent again. The record is already updated here, so a handler
  // that asks again without force gets no second event.
  if (!changed && !force) return;
  qor::log(qor::Level::Debug, kSignalsTarget, "gtk: window state {} {}",
           changed ? "now" : "settled at", state);
  emit_event(record.node, TreeEvent::WindowStateChanged{state});
}

}  // namespace qor_toolkit_gtk
