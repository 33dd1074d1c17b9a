#pragma once
// Fades and moves of node widgets, run as libadwaita timed animations on the widget's frame
// clock, and the stored drawing of canvases. Main thread.

#include <adwaita.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

#include "qor_core/canvas_items.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/transition.hpp"

namespace qor_toolkit_gtk {

// The easing of a transition curve: 0 linear, 1 ease-in cubic, 2 ease-out cubic, 4 ease-out
// back, any other ease-in-out cubic.
AdwEasing easing_of_curve(std::uint64_t curve);

// A timed animation of `target` from `from` to `to`, eased by the curve, lasting the duration
// (seconds) in whole milliseconds. It takes over `target`; the caller owns the animation.
AdwAnimation* make_timed_animation(GtkWidget* widget, std::uint64_t curve, double duration,
                                   AdwAnimationTarget* target, double from, double to);

// Sets the opacity at once; with a transition a fade runs to it from the old value, replacing a
// running fade.
void set_widget_opacity(GtkWidget* widget, double opacity, const qor_core::Transition* transition);

// Moves a child of a GtkFixed to `target` at once; with a transition it is drawn travelling
// there from where it was (its old position and the old size `width` × `height`). A widget whose
// parent is no GtkFixed is only placed: no animation, and its motion record stays as it was.
void animate_widget_frame(GtkWidget* widget, const qor_core::Rect& target,
                          const qor_core::Transition* transition, double width, double height);

// Stores the canvas's encoded drawing and queues a redraw.
void store_canvas_drawing(GtkWidget* widget, const std::vector<qor_core::CanvasItem>& items);

}  // namespace qor_toolkit_gtk
