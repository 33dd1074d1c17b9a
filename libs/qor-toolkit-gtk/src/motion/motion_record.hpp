#pragma once
// A widget's motion: its running opacity and transform animations and its current transform,
// which placement re-applies whenever it moves the widget. Main thread.

#include "layout/child_placement.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

struct AnimationRecord {
  qor_core::GRef<GObject> opacity_animation;
  qor_core::GRef<GObject> transform_animation;
  ChildTransform transform;
};

}  // namespace qor_toolkit_gtk
