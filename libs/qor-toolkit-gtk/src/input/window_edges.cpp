// The resize border of undecorated windows: cursor by zone and the desktop's resize on a press.
#include "input/window_edges.hpp"

#include <array>
#include <memory>

#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

// The order is load-bearing: resize_cursor_name indexes this array by the numeric value of
// GdkSurfaceEdge, which GDK counts from north-west 0 over north 1, north-east 2, west 3 and so on
// to south-east 7. The entries must stay null-terminated literals, because update_resize_cursor
// passes their data() to GTK as a C string.
constexpr std::array<std::string_view, 8> kCursorNames{"nw-resize", "n-resize", "ne-resize",
                                                       "w-resize",  "e-resize", "sw-resize",
                                                       "s-resize",  "se-resize"};

// Whether the motion handler set the cursor, so that only it resets it.
struct CursorState {
  bool set = false;
};

// The motion handler: the cursor of the edge under the pointer, or the default once it left.
void update_resize_cursor(GtkWindow* window, CursorState& cursor, double x, double y) {
  if (const std::optional<GdkSurfaceEdge> edge = cursor_edge(window_frame_of(window), x, y)) {
    gtk_widget_set_cursor_from_name(GTK_WIDGET(window), resize_cursor_name(*edge).data());
    cursor.set = true;
  } else if (cursor.set) {
    // A null cursor drops the window's own setting. Doing this only after this handler set one
    // keeps motion through the interior from wiping a cursor that other code chose.
    gtk_widget_set_cursor(GTK_WIDGET(window), nullptr);
    cursor.set = false;
  }
}

// The press handler: hands the resize to the desktop and claims the press.
void begin_edge_resize(GtkGestureClick* gesture, double x, double y) {
  auto* window = GTK_WINDOW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)));
  // Worked out afresh from the press point and the current frame, not from the cursor state, so a
  // press needs no motion before it.
  const std::optional<GdkSurfaceEdge> edge = press_edge(window_frame_of(window), x, y);
  // Returning before the gesture is claimed leaves an interior press to other gestures.
  if (!edge) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // A window that is not realized has no surface yet, and GDK resizes only toplevel surfaces.
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  double dx = 0, dy = 0;
  // The press is in widget coordinates but GDK wants surface coordinates, which differ by this
  // offset: with an offset of (10, 10), a press at (2, 50) is handed over as (12, 60).
  gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
  auto* controller = GTK_EVENT_CONTROLLER(gesture);
  gdk_toplevel_begin_resize(
      GDK_TOPLEVEL(surface), *edge, gtk_event_controller_get_current_event_device(controller),
      static_cast<int>(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture))), x + dx,
      y + dy, gtk_event_controller_get_current_event_time(controller));
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
}

}  // namespace

std::optional<GdkSurfaceEdge> resize_edge_at(double x, double y, double width, double height) {
  // Both comparisons are strict: at width 800, x = 5.9 is west, 6 to 794 is neither and 794.1 is
  // east. In a window narrower than 12 pixels both can hold, and west wins because it is tested
  // first; north wins over south likewise.
  const bool west = x < kResizeBorder;
  const bool east = x > width - kResizeBorder;
  if (y < kResizeBorder) {
    return west   ? GDK_SURFACE_EDGE_NORTH_WEST
           : east ? GDK_SURFACE_EDGE_NORTH_EAST
                  : GDK_SURFACE_EDGE_NORTH;
  }
  if (y > height - kResizeBorder) {
    return west   ? GDK_SURFACE_EDGE_SOUTH_WEST
           : east ? GDK_SURFACE_EDGE_SOUTH_EAST
                  : GDK_SURFACE_EDGE_SOUTH;
  }
  if (west) return GDK_SURFACE_EDGE_WEST;
  if (east) return GDK_SURFACE_EDGE_EAST;
  return std::nullopt;
}

std::string_view resize_cursor_name(GdkSurfaceEdge edge) {
  return kCursorNames.at(static_cast<std::size_t>(edge));
}

WindowFrame window_frame_of(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  return WindowFrame{
      static_cast<double>(gtk_widget_get_width(widget)),
      static_cast<double>(gtk_widget_get_height(widget)), gtk_window_get_resizable(window) != FALSE,
      gtk_window_is_maximized(window) != FALSE, gtk_window_is_fullscreen(window) != FALSE};
}

std::optional<GdkSurfaceEdge> cursor_edge(const WindowFrame& frame, double x, double y) {
  if (!frame.resizable || frame.maximized) return std::nullopt;
  return resize_edge_at(x, y, frame.width, frame.height);
}

std::optional<GdkSurfaceEdge> press_edge(const WindowFrame& frame, double x, double y) {
  if (frame.fullscreen) return std::nullopt;
  return cursor_edge(frame, x, y);
}

void connect_window_edges(GtkWindow* window) {
  // Shared with the motion handler's closure, so the state lives as long as that connection and
  // each window has its own.
  auto cursor = std::make_shared<CursorState>();
  GtkEventController* motion = gtk_event_controller_motion_new();
  qor_core::connect(motion, "motion",
                    [window, cursor](GtkEventControllerMotion*, double x, double y) {
                      update_resize_cursor(window, *cursor, x, y);
                    });
  gtk_widget_add_controller(GTK_WIDGET(window), motion);
  GtkGesture* click = gtk_gesture_click_new();
  qor_core::connect(click, "pressed", [](GtkGestureClick* self, int, double x, double y) {
    begin_edge_resize(self, x, y);
  });
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(click));
}

}  // namespace qor_toolkit_gtk
