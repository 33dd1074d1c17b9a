// Drag regions: a drag gesture that moves the window and a click gesture for the title-bar
// actions, remembered per widget so that they can be taken off again.
#include "shell/drag_region.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/log.hpp"
#include "qor/num.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::string_view kDragRegionTarget = "qor_toolkit_gtk::shell";

// The widget is held weakly, so a record does not keep it alive; the controllers are held
// strongly, so the pointers stay valid until the record goes.
struct DragRegion {
  qor_core::GWeak<GObject> widget;
  std::vector<qor_core::GRef<GObject>> controllers;  // drag gesture, click gesture
};

struct DragRegionState {
  qor::BorrowCell<std::vector<DragRegion>> regions;
};
// One list per thread, which install_title_drag_gestures changes and drag_region_controller_count
// reads.
thread_local constinit qor::ThreadSlot<DragRegionState> t_drag_regions{"drag regions"};

// Takes the widget's record and its controllers away, and drops records of widgets that are
// gone, keeping the order of the rest.
void remove_drag_region(std::vector<DragRegion>& regions, GtkWidget* widget) {
  std::vector<DragRegion> kept;
  for (DragRegion& region : regions) {
    // The strong reference lasts for this round of the loop, so the widget cannot go away while
    // its controllers are being removed.
    const qor_core::GRef<GObject> alive = region.widget.lock();
    if (!alive) continue;
    if (alive.get() == G_OBJECT(widget)) {
      for (const qor_core::GRef<GObject>& controller : region.controllers) {
        gtk_widget_remove_controller(widget, GTK_EVENT_CONTROLLER(controller.get()));
      }
      // The record is not moved to the kept list, so its references to the controllers are
      // released when the old list is destroyed.
      continue;
    }
    kept.push_back(std::move(region));
  }
  regions.swap(kept);
}

// Takes a point in the widget's coordinates to the surface's, in two steps: widget to native, then
// the native's offset within its surface. For example, a press at (10, 5) in a widget placed at
// (100, 0), with a surface offset of (12, 12), starts the move at (122, 17). Returns without a
// move when the widget has no native or the surface is not a toplevel.
void begin_window_move(GtkWidget* widget, GtkGesture* gesture, guint button, double x, double y) {
  GtkNative* native = gtk_widget_get_native(widget);
  if (native == nullptr) return;
  double nx = 0;
  double ny = 0;
  if (!gtk_widget_translate_coordinates(widget, GTK_WIDGET(native), x, y, &nx, &ny)) return;
  double sx = 0;
  double sy = 0;
  gtk_native_get_surface_transform(native, &sx, &sy);
  GdkSurface* surface = gtk_native_get_surface(native);
  GdkDevice* device = gtk_gesture_get_device(gesture);
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface) || device == nullptr) return;
  qor::log(qor::Level::Debug, kDragRegionTarget, "gtk: drag region starts a window move");
  gdk_toplevel_begin_move(
      GDK_TOPLEVEL(surface), device, static_cast<int>(button), nx + sx, ny + sy,
      gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(gesture)));
}

void on_drag_update(GtkGestureDrag* drag, double dx, double dy) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(drag));
  // The offsets are measured from the press, so comparing them with (0, 0) tests the distance
  // moved. Below the desktop's threshold nothing happens, which leaves small jitters during a
  // click from moving the window.
  if (!gtk_drag_check_threshold(widget, 0, 0, qor::sat_cast<int>(dx), qor::sat_cast<int>(dy))) {
    return;
  }
  double x = 0;
  double y = 0;
  // The move is given the point where the press began, not where the pointer is by now, so the
  // window does not jump by the threshold distance.
  if (!gtk_gesture_drag_get_start_point(drag, &x, &y)) return;
  begin_window_move(widget, GTK_GESTURE(drag),
                    gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(drag)), x, y);
  // Once the move begins, the window system takes over the pointer and the gesture may not see the
  // release. The reset ends the drag here, so later motion does not start a second move. It has to
  // follow begin_window_move, which still reads the gesture's device and event time.
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(drag));
}

void on_pressed(GtkGestureClick* click, int presses, double, double) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(click));
  GtkRoot* root = gtk_widget_get_root(widget);
  if (root == nullptr || !GTK_IS_WINDOW(root)) return;
  const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(click));
  // The sequence is claimed only when the press did something. A single primary press stays
  // unclaimed, which leaves it to the drag gesture on the same widget.
  if (title_bar_press(GTK_WINDOW(root), GTK_GESTURE(click), button, presses)) {
    gtk_gesture_set_state(GTK_GESTURE(click), GTK_EVENT_SEQUENCE_CLAIMED);
  }
}

}  // namespace

void install_title_drag_gestures(GtkWidget* widget, bool enabled) {
  auto regions = t_drag_regions.get().regions.borrow_mut();
  // Old gestures go first in both cases: disabling needs nothing more, and enabling again does not
  // stack a second pair.
  remove_drag_region(*regions, widget);
  if (!enabled) return;
  GtkGesture* drag = gtk_gesture_drag_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
  qor_core::connect(drag, "drag-update",
                    [](GtkGestureDrag* g, double dx, double dy) { on_drag_update(g, dx, dy); });
  GtkGesture* click = gtk_gesture_click_new();
  // Button 0 listens to all buttons; title_bar_press then tells primary from secondary.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
  qor_core::connect(click, "pressed", [](GtkGestureClick* g, int presses, double x, double y) {
    on_pressed(g, presses, x, y);
  });
  DragRegion region;
  region.widget.set(G_OBJECT(widget));
  // The widget owns each controller; the record keeps its own reference to take them off.
  for (GtkGesture* gesture : {drag, click}) {
    // The reference must be taken before gtk_widget_add_controller, which takes over the one the
    // gesture was created with.
    region.controllers.push_back(qor_core::GRef<GObject>::retain(G_OBJECT(gesture)));
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(gesture));
  }
  regions->push_back(std::move(region));
}

std::size_t drag_region_controller_count(GtkWidget* widget) {
  auto regions = t_drag_regions.get().regions.borrow();
  for (const DragRegion& region : *regions) {
    // A record whose widget is gone locks to null and so does not match a live widget, even before
    // it is cleared out.
    if (region.widget.lock().get() == G_OBJECT(widget)) return region.controllers.size();
  }
  return 0;
}

// Tells the caller whether the press was used. In a triple click the counts run 1, 2, 3 and only
// the second press runs the action.
bool title_bar_press(GtkWindow* window, GtkGesture* gesture, guint button, int presses) {
  if (button == GDK_BUTTON_PRIMARY && presses == 2) {
    titlebar_double_click_action(window, gesture);
    return true;
  }
  if (button == GDK_BUTTON_SECONDARY) {
    show_window_menu(window, gesture);
    return true;
  }
  return false;
}

void titlebar_double_click_action(GtkWindow* window, GtkGesture* gesture) {
  // This default stands when there are no settings for the display or the setting reads as null.
  std::string action = "toggle-maximize";
  if (GtkSettings* settings = gtk_settings_get_default()) {
    gchar* raw = nullptr;
    g_object_get(settings, "gtk-titlebar-double-click", &raw, nullptr);
    // g_object_get hands out a copy of the string, which this owner frees.
    const qor_core::GOwned<gchar> value(raw);
    if (value != nullptr) action = value.get();
  }
  run_titlebar_action(window, action, gesture);
}

// The gesture matters only to "menu", which needs its current event; the other actions work with a
// null gesture.
void run_titlebar_action(GtkWindow* window, std::string_view action, GtkGesture* gesture) {
  if (action == "toggle-maximize") {
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
  } else if (action == "minimize") {
    gtk_window_minimize(window);
  } else if (action == "menu") {
    show_window_menu(window, gesture);
  }
}

void show_window_menu(GtkWindow* window, GtkGesture* gesture) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface) || gesture == nullptr) return;
  // A gesture has a current event only while it is handling one, so this must be called from
  // within its signal handler; at other times it returns without a menu.
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(gesture));
  if (event == nullptr) return;
  gdk_toplevel_show_window_menu(GDK_TOPLEVEL(surface), event);
}

}  // namespace qor_toolkit_gtk
