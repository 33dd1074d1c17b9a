#pragma once

// Resize edges of windows that draw their own frame: a 6-pixel border picks the edge under the
// pointer, shows its resize cursor and starts the desktop's resize on a press. Main thread.

#include <gtk/gtk.h>

#include <optional>
#include <string_view>

namespace qor_toolkit_gtk {

// The border width, in window pixels.
inline constexpr double kResizeBorder = 6;

// The edge under (x, y) in a window of `width` × `height`; none inside the border.
std::optional<GdkSurfaceEdge> resize_edge_at(double x, double y, double width, double height);

// The cursor name of an edge: "nw-resize", "n-resize", "ne-resize", "w-resize", "e-resize",
// "sw-resize", "s-resize", "se-resize".
std::string_view resize_cursor_name(GdkSurfaceEdge edge);

// What decides whether a window's border resizes it.
struct WindowFrame {
  double width = 0;
  double height = 0;
  bool resizable = true;
  bool maximized = false;
  bool fullscreen = false;
};
WindowFrame window_frame_of(GtkWindow* window);

// The edge whose cursor motion at (x, y) shows: only on a resizable, non-maximized window.
std::optional<GdkSurfaceEdge> cursor_edge(const WindowFrame& frame, double x, double y);
// The edge a press at (x, y) resizes: as cursor_edge, and never on a fullscreen window.
std::optional<GdkSurfaceEdge> press_edge(const WindowFrame& frame, double x, double y);

// Adds the border's motion controller (update_resize_cursor) and click gesture
// (begin_edge_resize) to the window.
void connect_window_edges(GtkWindow* window);

}  // namespace qor_toolkit_gtk
