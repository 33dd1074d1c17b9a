// Opacity fades, frame moves and canvas drawings.
#include "motion/motion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "input/deferred_tasks.hpp"
#include "layout/child_placement.hpp"
#include "motion/motion_record.hpp"
#include "motion/motion_records.hpp"
#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "vector/canvas_encoding.hpp"
#include "vector/canvas_records.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;

// Fades and moves of a widget share one record, so each can find and pause the animation it
// replaces. A null pointer found in the table counts as no record and gets a new one.
std::shared_ptr<AnimationRecord> motion_record(GtkWidget* widget) {
  if (auto found = motion_records().animations.lookup(widget); found && *found) return *found;
  auto record = std::make_shared<AnimationRecord>();
  (void)motion_records().animations.insert(widget, record);
  return record;
}

// Rounds to the nearest millisecond: 0.25 s gives 250, 0.0004 s gives 0.
guint duration_ms(double seconds) {
  const double ms = std::round(seconds * 1000.0);
  // Written as a negated test so that NaN, which fails every comparison, ends up as 0 along with
  // negative durations.
  if (!(ms > 0)) return 0;
  // Capped before the cast, since converting a double beyond the range of guint is undefined.
  return static_cast<guint>(std::min(ms, double{std::numeric_limits<std::uint32_t>::max()}));
}

// Mixes each component on its own: from -100 to 0 at p = 0.25 gives -75. p is not clamped here.
ChildTransform lerp(const ChildTransform& a, const ChildTransform& b, double p) {
  const auto mix = [p](double x, double y) { return x + (y - x) * p; };
  return {mix(a.tx, b.tx),
          mix(a.ty, b.ty),
          mix(a.sx, b.sx),
          mix(a.sy, b.sy),
          mix(a.rotation, b.rotation),
          mix(a.ax, b.ax),
          mix(a.ay, b.ay)};
}

// Sets the child's whole transform in the fixed, its position included, so `at` has to be passed
// at each step and not only the motion. The fixed does not take over the reference to `t`, hence
// the unref.
void apply_transform(GtkWidget* parent, GtkWidget* child, const qor_core::Rect& at,
                     const ChildTransform& transform) {
  if (gtk_widget_get_parent(child) != parent) return;  // moved elsewhere meanwhile
  GskTransform* t = child_transform(at.x, at.y, at.width, at.height, transform);
  gtk_fixed_set_child_transform(GTK_FIXED(parent), child, t);
  gsk_transform_unref(t);
}

}  // namespace

AdwEasing easing_of_curve(std::uint64_t curve) {
  switch (curve) {
    case 0:
      return ADW_LINEAR;
    case 1:
      return ADW_EASE_IN_CUBIC;
    case 2:
      return ADW_EASE_OUT_CUBIC;
    case 4:
      return ADW_EASE_OUT_BACK;
    default:
      return ADW_EASE_IN_OUT_CUBIC;
  }
}

AdwAnimation* make_timed_animation(GtkWidget* widget, std::uint64_t curve, double duration,
                                   AdwAnimationTarget* target, double from, double to) {
  AdwAnimation* animation =
      adw_timed_animation_new(widget, from, to, duration_ms(duration), target);
  adw_timed_animation_set_easing(ADW_TIMED_ANIMATION(animation), easing_of_curve(curve));
  return animation;
}

void set_widget_opacity(GtkWidget* widget, double opacity, const qor_core::Transition* transition) {
  const std::shared_ptr<AnimationRecord> record = motion_record(widget);
  // Where a running fade has got to: the new one starts there.
  const double from = gtk_widget_get_opacity(widget);
  // Paused, a replaced fade sets no further value, not even when it is released.
  GRef<GObject> previous = std::move(record->opacity_animation);
  if (previous) adw_animation_pause(ADW_ANIMATION(previous.get()));
  if (transition == nullptr) {
    gtk_widget_set_opacity(widget, opacity);
    return;
  }
  // `from` was read above, before this line overwrites the opacity with the final value.
  gtk_widget_set_opacity(widget, opacity);
  // The target holds the widget weakly: a strong reference would let the animation keep alive the
  // widget it fades.
  AdwAnimationTarget* target = guarded_animation_target(qor::share_fn<void(double)>(
      [weak = qor_core::GWeak<GObject>(G_OBJECT(widget))](double value) {
        if (const GRef<GObject> held = weak.lock())
          gtk_widget_set_opacity(GTK_WIDGET(held.get()), value);
      }));
  AdwAnimation* animation =
      make_timed_animation(widget, transition->curve, transition->duration, target, from, opacity);
  // Kept in the record so that the next call can pause this fade.
  record->opacity_animation = GRef<GObject>::adopt(G_OBJECT(animation));
  adw_animation_play(animation);
}

void animate_widget_frame(GtkWidget* widget, const qor_core::Rect& target,
                          const qor_core::Transition* transition, double width, double height) {
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (parent == nullptr || !GTK_IS_FIXED(parent)) {
    // No transform here: the widget only lands at its target, its motion record untouched.
    place_node_child(widget, target);
    return;
  }
  // Read before the widget is placed anew. With no recorded position the target stands in, so the
  // offsets below are 0 and only the size is animated.
  const Point32 old_at = motion_records().child_positions.lookup(widget).value_or(
      Point32{static_cast<float>(target.x), static_cast<float>(target.y)});
  const std::shared_ptr<AnimationRecord> record = motion_record(widget);
  GRef<GObject> previous = std::move(record->transform_animation);
  if (previous) adw_animation_pause(ADW_ANIMATION(previous.get()));
  // Placement re-applies the record's transform, so it is reset first; otherwise the widget would
  // land with the old one.
  record->transform = ChildTransform{};
  place_node_child(widget, target);
  if (transition == nullptr) return;
  // Drawn from the old frame onto the new one: at the start the widget, laid out at the target,
  // is moved and scaled back over where it was.
  ChildTransform start;
  // Offsets lead back from the target: a move from x = 10 to x = 110 starts at -100.
  start.tx = old_at.x - target.x;
  start.ty = old_at.y - target.y;
  // Growing from width 50 to 200 starts at a scale of 0.25. A zero or negative size on either side
  // gives 1.0, which avoids dividing by zero or starting from nothing.
  start.sx = target.width > 0 && width > 0 ? width / target.width : 1.0;
  start.sy = target.height > 0 && height > 0 ? height / target.height : 1.0;
  start.ax = 0;
  start.ay = 0;
  ChildTransform end;
  end.ax = 0;
  end.ay = 0;
  // Applied at once, so the widget is not drawn at its target before the animation's first step.
  apply_transform(parent, widget, target, start);
  AdwAnimationTarget* apply = guarded_animation_target(qor::share_fn<void(double)>(
      [child = qor_core::GWeak<GObject>(G_OBJECT(widget)),
       fixed = qor_core::GWeak<GObject>(G_OBJECT(parent)), target, start, end](double p) {
        const GRef<GObject> held_child = child.lock();
        const GRef<GObject> held_parent = fixed.lock();
        if (!held_child || !held_parent) return;
        // From p = 1 on, the default transform replaces the mix, matching what the record holds,
        // so a later placement changes nothing.
        apply_transform(GTK_WIDGET(held_parent.get()), GTK_WIDGET(held_child.get()), target,
                        p >= 1.0 ? ChildTransform{} : lerp(start, end, p));
      }));
  // The animated value is the progress from 0 to 1, from which each step works out all components
  // together.
  AdwAnimation* animation =
      make_timed_animation(widget, transition->curve, transition->duration, apply, 0.0, 1.0);
  record->transform_animation = GRef<GObject>::adopt(G_OBJECT(animation));
  adw_animation_play(animation);
}

void store_canvas_drawing(GtkWidget* widget, const std::vector<qor_core::CanvasItem>& items) {
  canvas_records().canvas_encodings.insert(
      widget, std::make_shared<const EncodedCanvas>(encode_canvas(items)));
  // Storing alone draws nothing; the redraw has to be asked for.
  gtk_widget_queue_draw(widget);
}

}  // namespace qor_toolkit_gtk
