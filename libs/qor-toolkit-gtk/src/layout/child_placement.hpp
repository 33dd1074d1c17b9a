#pragma once
// Absolute placement of node widgets in their parents. Main thread.

#include <gtk/gtk.h>

#include <cstdint>

#include "qor_core/geometry.hpp"

namespace qor_toolkit_gtk {

// A widget's move, scale and rotation about an anchor given as fractions of its size.
struct ChildTransform {
  double tx = 0, ty = 0;
  double sx = 1, sy = 1;
  double rotation = 0;  // degrees
  double ax = 0.5, ay = 0.5;
  friend bool operator==(const ChildTransform&, const ChildTransform&) = default;
};

// The transform of a GtkFixed child at (px, py) of size (w, h); the identity is a plain
// translation. The caller owns the result.
GskTransform* child_transform(double px, double py, double w, double h,
                              const ChildTransform& transform);

// Where children of the widget go: a scrolled window's content (inside its viewport), else the
// widget itself.
GtkWidget* content_container(GtkWidget* widget);

void attach_node_child(GtkWidget* parent, GtkWidget* child, std::uint32_t position);
void detach_node_child(GtkWidget* parent, GtkWidget* child);
void place_node_child(GtkWidget* child, const qor_core::Rect& rect);

}  // namespace qor_toolkit_gtk
