// Fades and frame moves of node widgets on the real frame clock, and stored canvas drawings.
#include <gtest/gtest.h>

#include "input_test_support.hpp"
#include "motion/motion.hpp"
#include "motion/motion_record.hpp"
#include "motion/motion_records.hpp"
#include "qor_core/canvas_items.hpp"
#include "qor_core/gobject.hpp"
#include "vector/canvas_records.hpp"

namespace qor_toolkit_gtk::motion_gui_test {
namespace {

using Motion = InputTest;

// Where the fixed draws its child: the translation of the child transform.
std::pair<float, float> position_in(GtkWidget* fixed, GtkWidget* child) {
  // GSK reads a translation only from a transform that is nothing more than a 2D translation, so
  // this works once a move's scale has gone back to 1, not halfway through a scaled move.
  float x = 0, y = 0;
  gsk_transform_to_translate(gtk_fixed_get_child_transform(GTK_FIXED(fixed), child), &x, &y);
  return {x, y};
}

// A widget without a record gives null. The shared pointer reaches the backend's own record, so a
// test that keeps it sees an animation replaced or dropped by later calls.
std::shared_ptr<AnimationRecord> record_of(GtkWidget* widget) {
  return motion_records().animations.lookup(widget).value_or(nullptr);
}

TEST(Easing, CurvesMapToLibadwaitaEasings) {
  // Curve 7 has no easing of its own and falls back to the same in-out cubic as curve 3.
  const std::pair<std::uint64_t, AdwEasing> cases[] = {
      {0, ADW_LINEAR},         {1, ADW_EASE_IN_CUBIC},
      {2, ADW_EASE_OUT_CUBIC}, {3, ADW_EASE_IN_OUT_CUBIC},
      {4, ADW_EASE_OUT_BACK},  {7, ADW_EASE_IN_OUT_CUBIC}};
  for (const auto& [curve, easing] : cases) EXPECT_EQ(easing_of_curve(curve), easing) << curve;
}

// The setter leaves the target value readable on the widget straight away, and the animation then
// drives the opacity from the old value up to it on later frames. The checks before the first pump
// therefore see 0.75, and those after it see something lower.
TEST_F(Motion, FadeReadsTheFinalOpacityAtOnceAndRunsFromTheOld) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  show_in_window(box);
  // This has to come before the fade, which takes its starting value from the widget.
  gtk_widget_set_opacity(box, 0.25);
  // Curve 3 over 5 seconds, checked below as 5000 milliseconds. The length leaves time to
  // interrupt the fade while it still plays.
  const qor_core::Transition slow{3, 5.0};
  backend_.set_opacity(G_OBJECT(box), &slow, 0.75);
  EXPECT_NEAR(gtk_widget_get_opacity(box), 0.75, 1 / 255.0);  // GTK keeps 8 bits
  const auto record = record_of(box);
  ASSERT_TRUE(record && record->opacity_animation);
  auto* first = ADW_TIMED_ANIMATION(record->opacity_animation.get());
  EXPECT_NEAR(adw_timed_animation_get_value_from(first), 0.25, 1 / 255.0);
  EXPECT_DOUBLE_EQ(adw_timed_animation_get_value_to(first), 0.75);
  EXPECT_EQ(adw_timed_animation_get_duration(first), 5000u);
  EXPECT_EQ(adw_timed_animation_get_easing(first), ADW_EASE_IN_OUT_CUBIC);
  EXPECT_EQ(adw_animation_get_state(ADW_ANIMATION(first)), ADW_ANIMATION_PLAYING);
  // The record lets go of this animation when the next fade replaces it. The extra reference keeps
  // it valid for the state check and keeps its address from being reused, which would spoil the
  // pointer comparison.
  auto held_first = qor_core::GRef<AdwTimedAnimation>::retain(first);

  // A second fade replaces the first, which stops, and starts where the first had got to.
  // Once its frames run, the fade has taken the widget back towards the old value.
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_opacity(box) < 0.7; }));
  pump_a_little();
  // No frame may run between this read and the next fade, or the exact comparison with that fade's
  // starting value would fail.
  const double reached = gtk_widget_get_opacity(box);
  EXPECT_LT(reached, 0.7);
  const qor_core::Transition bouncy{4, 0.2};
  backend_.set_opacity(G_OBJECT(box), &bouncy, 0.1);
  EXPECT_NE(ADW_TIMED_ANIMATION(record->opacity_animation.get()), first);
  EXPECT_NE(adw_animation_get_state(ADW_ANIMATION(first)), ADW_ANIMATION_PLAYING);
  EXPECT_DOUBLE_EQ(
      adw_timed_animation_get_value_from(ADW_TIMED_ANIMATION(record->opacity_animation.get())),
      reached);
  EXPECT_EQ(adw_timed_animation_get_easing(ADW_TIMED_ANIMATION(record->opacity_animation.get())),
            ADW_EASE_OUT_BACK);
  held_first.reset();
  // The easing used here overshoots its target before settling, so the end value is read only
  // after the animation has finished. The record still holds the finished animation, which the
  // condition relies on.
  ASSERT_TRUE(qor_testing::pump_until([&] {
    return adw_animation_get_state(ADW_ANIMATION(record->opacity_animation.get())) ==
           ADW_ANIMATION_FINISHED;
  }));
  EXPECT_NEAR(gtk_widget_get_opacity(box), 0.1, 1 / 255.0);

  // Without a transition: at once, and the running fade is dropped.
  backend_.set_opacity(G_OBJECT(box), nullptr, 0.5);
  EXPECT_NEAR(gtk_widget_get_opacity(box), 0.5, 1 / 255.0);
  EXPECT_FALSE(record->opacity_animation);
}

TEST_F(Motion, FrameMovesInAFixedAnimateToTheTarget) {
  GtkWidget* fixed = gtk_fixed_new();
  GtkWidget* child = gtk_label_new("moving");
  gtk_fixed_put(GTK_FIXED(fixed), child, 0, 0);
  show_in_window(fixed);
  // Gives the child a known place and size for the move to start from.
  backend_.place_child(G_OBJECT(child), qor_core::Rect{10, 10, 40, 20}, nullptr);
  const qor_core::Transition move{2, 0.05};
  backend_.animate_frame(G_OBJECT(child), qor_core::Rect{100, 50, 80, 40}, &move, 40, 20);
  const auto record = record_of(child);
  ASSERT_TRUE(record && record->transform_animation);
  // Drawn where it was at first, at its old size.
  const qor_core::GOwned<gchar> start(
      gsk_transform_to_string(gtk_fixed_get_child_transform(GTK_FIXED(fixed), child)));
  // Old size over new size is 40/80 across and 20/40 down. Both give 0.5, so GSK prints a single
  // factor.
  EXPECT_STREQ(start.get(), "translate(10, 10) scale(0.5)");
  ASSERT_TRUE(qor_testing::pump_until([&] {
    return adw_animation_get_state(ADW_ANIMATION(record->transform_animation.get())) ==
           ADW_ANIMATION_FINISHED;
  }));
  // At the end the scale is 1 and only the translation remains, so the position can be read and
  // matches the target exactly.
  EXPECT_EQ(position_in(fixed, child), std::pair(100.0f, 50.0f));
  // Without a transition it lands at once and the animation is dropped.
  backend_.animate_frame(G_OBJECT(child), qor_core::Rect{5, 6, 80, 40}, nullptr, 80, 40);
  EXPECT_EQ(position_in(fixed, child), std::pair(5.0f, 6.0f));
  EXPECT_FALSE(record->transform_animation);
}

// A box places its children itself, so there is no child transform to animate and no record is
// made, even with a transition given.
TEST_F(Motion, FrameMovesOutsideAFixedLeaveTheMotionRecordAlone) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* child = gtk_label_new("boxed");
  gtk_box_append(GTK_BOX(box), child);
  show_in_window(box);
  const qor_core::Transition move{0, 0.3};
  backend_.animate_frame(G_OBJECT(child), qor_core::Rect{100, 50, 80, 40}, &move, 40, 20);
  EXPECT_EQ(record_of(child), nullptr);
}

TEST_F(Motion, CanvasDrawingIsStoredPerWidget) {
  GtkWidget* area = gtk_drawing_area_new();
  // The area never joins a window, so its floating reference is sunk and kept by the fixture, and
  // the widget stays alive as the lookup key.
  kept_.push_back(qor_core::GRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(area))));
  const qor_core::CanvasItem item = qor_core::canvas::Fill{qor_core::shape::Rect{1, 2, 3, 4},
                                                           qor_core::paint::Solid{{1, 0, 0, 1}}};
  backend_.invalidate_canvas(G_OBJECT(area), {item}, 10, 10);
  const auto stored = canvas_records().canvas_encodings.lookup(area);
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->records.size(), 9u);
  // An empty drawing replaces the stored one but keeps the entry, so the lookup below still finds
  // an encoding, now without records.
  backend_.invalidate_canvas(G_OBJECT(area), {}, 10, 10);
  EXPECT_TRUE((*canvas_records().canvas_encodings.lookup(area))->records.empty());
}

}  // namespace
}  // namespace qor_toolkit_gtk::motion_gui_test
