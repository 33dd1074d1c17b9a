#pragma once

// Paths of canvas shapes on a cairo context, and the texts that describe polygons and paths.
// Each adds to the context's current path only; filling, stroking and clipping are the
// interpreter's.

#include <cairo.h>

#include <optional>
#include <string_view>
#include <vector>

namespace qor_toolkit_gtk {

// Points of a polygon text: tokens split at single blanks, each "x,y" split at its first comma.
// Tokens without a comma or with a half that is no number are skipped.
struct CanvasPointF {
  double x = 0;
  double y = 0;
  friend bool operator==(const CanvasPointF&, const CanvasPointF&) = default;
};
std::vector<CanvasPointF> polygon_points(std::string_view text);

// A bounding box: x, y, width, height.
struct CanvasBox {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const CanvasBox&, const CanvasBox&) = default;
};

// Appends path data (commands M, L, C, Q and Z split at Unicode white space) to the context's
// path; answers the box of the end points, (0, 0, 0, 0) without any.
CanvasBox append_path_data(cairo_t* cr, std::string_view text);

// Whether an arc around (cx, cy) in user space is one cairo draws in reasonable time: finite,
// not too large on the device, under a transformation cairo can square.
bool arc_within_reach(cairo_t* cr, double cx, double cy, double radius);

// A closed rectangle with arcs of radius `r` at its corners; nothing when a corner arc is out of
// reach.
void rounded_rect_path(cairo_t* cr, double x, double y, double w, double h, double r);

// The closed polygon of a polygon text; its box, or none when it has no point (nothing is added
// then).
std::optional<CanvasBox> polygon_path(cairo_t* cr, std::string_view text);

}  // namespace qor_toolkit_gtk
