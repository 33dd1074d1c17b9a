/*
 * Checks how sliders and toggles turn backend events into signal writes, and signal changes into
 * update records. The snapping arithmetic is tested first as a plain function, then through a
 * built slider. The fixture tests build a piece on signals, dispatch tree events to its node or
 * set the signals, and compare the signal or the recorded updates. A signal change reaches the
 * records only after settle(), while a dispatched event has written its signal by the time
 * dispatch() returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "inputs_test_support.hpp"
#include "qor_pieces/inputs/slider.hpp"
#include "qor_pieces/inputs/toggle.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::inputs_test {
namespace {

using qor_core::SliderUpdate;
using qor_core::ToggleUpdate;
using qor_core::TreeEvent;
using qor_pieces::Slider;
using qor_pieces::Source;
using qor_pieces::Toggle;

// NaN compares unequal even to itself, so it serves here only as an input, never as an expected
// result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SliderSnap, StepsClampAndOddRanges) {
  struct Case {
    double value, min, max;
    std::optional<double> step;
    double written;
  };
  // With a usable step the value goes to the nearest step and stays within the range: 0.6 / 0.25
  // is 2.4, so 2 steps and 0.5; 6.2 / 2.5 is 2.48, so 5.0. A step that is zero, negative or absent
  // turns off the clamping as well, which is why 1.2 stays 1.2 in 0..1.
  const std::vector<Case> cases{
      {0.6, 0, 1, 0.25, 0.5},
      {1.2, 0, 1, 0.25, 1.0},
      {1.2, 0, 1, 0.0, 1.2},
      {1.2, 0, 1, std::nullopt, 1.2},
      {1.2, 0, 1, -1.0, 1.2},
      {6.2, 0, 10, 2.5, 5.0},
      {11.0, 0, 10, 2.5, 10.0},
      {0.125, 0, 1, 0.25, 0.25},  // a half rounds away from zero
      {0.875, 0, 1, 0.25, 1.0},
      // A reversed range clamps to its smaller and larger bounds.
      {7.0, 5, 0, 1.0, 5.0},
      {-3.0, 5, 0, 1.0, 0.0},
      // A NaN maximum leaves the top open; a NaN minimum gives no step count.
      {12.2, 0, kNaN, 1.0, 12.0},
      {-2.0, 0, kNaN, 1.0, 0.0},
      {3.3, kNaN, 10, 1.0, 3.3},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(qor_pieces::snap_slider_value(c.value, c.min, c.max, c.step), c.written)
        << c.value << " in " << c.min << ".." << c.max;
  }
  // A step count that is not finite keeps the value as reported, and so does an infinite step.
  EXPECT_DOUBLE_EQ(qor_pieces::snap_slider_value(1e308, -1e308, 1e308, 1e-308), 1e308);
  // 0.4 divided by infinity is 0 steps, and 0 times infinity is NaN, so the arithmetic has no
  // usable result for such a step.
  EXPECT_DOUBLE_EQ(
      qor_pieces::snap_slider_value(0.4, 0, 1, std::numeric_limits<double>::infinity()), 0.4);
}

class Inputs : public InputsTest {};

// Changed and committed values are snapped alike: 0.6 becomes 0.5, and 1.2 ends at the maximum,
// 1.0.
TEST_F(Inputs, ASliderWritesSnappedValuesAndIgnoresOddEvents) {
  auto value = qor_reactive::Signal<double>::create(0.0);
  const NodeId slider = build(Slider(value, 0, 1).step(0.25));
  dispatch(slider, TreeEvent::ValueChanged{0.6});
  EXPECT_EQ(value.get_untracked(), 0.5);
  dispatch(slider, TreeEvent::ValueCommitted{1.2});
  EXPECT_EQ(value.get_untracked(), 1.0);
  // NaN, infinity and an event of another kind must each leave the last good value, 1.0, in the
  // signal.
  dispatch(slider, TreeEvent::ValueChanged{kNaN});
  dispatch(slider, TreeEvent::ValueChanged{std::numeric_limits<double>::infinity()});
  dispatch(slider, TreeEvent::Toggled{true});
  EXPECT_EQ(value.get_untracked(), 1.0);

  // Without a step the reported value is written as it is, even above the maximum of 1.
  auto free = qor_reactive::Signal<double>::create(0.0);
  dispatch(build(Slider(free, 0, 1)), TreeEvent::ValueChanged{1.2});
  EXPECT_EQ(free.get_untracked(), 1.2);
}

TEST_F(Inputs, ASliderSendsEachChangedValueOnce) {
  auto value = qor_reactive::Signal<double>::create(0.5);
  auto enabled = qor_reactive::Signal<bool>::create(true);
  build(Slider(value, 0, 1).enabled(Source<bool>::reactive([enabled] { return enabled.get(); })));
  // A reactive enabled source sends its first value during the build, even when it is true. The
  // starting value 0.5 causes no record.
  EXPECT_EQ(inputs().sliders, (std::vector<SliderUpdate>{{SliderUpdate::Enabled{true}}}));
  // Setting 0.5 again is no change, so it must leave no record between Enabled{true} and
  // Value{0.75}.
  value.set(0.5);
  settle();
  value.set(0.75);
  settle();
  enabled.set(false);
  settle();
  EXPECT_EQ(inputs().sliders, (std::vector<SliderUpdate>{{SliderUpdate::Enabled{true}},
                                                         {SliderUpdate::Value{0.75}},
                                                         {SliderUpdate::Enabled{false}}}));
}

TEST_F(Inputs, AToggleFollowsItsValueAndWritesSwitches) {
  auto on = qor_reactive::Signal<bool>::create(false);
  const NodeId toggle = build(Toggle(on));
  EXPECT_TRUE(inputs().toggles.empty()) << "the build shows the value; nothing more is sent";
  on.set(true);
  settle();
  on.set(true);
  settle();
  EXPECT_EQ(inputs().toggles, (std::vector<ToggleUpdate>{{ToggleUpdate::On{true}}}));

  // The event writes the signal at once. The signal's change then goes back to the backend as
  // On{false}, although the switch came from there.
  dispatch(toggle, TreeEvent::Toggled{false});
  EXPECT_FALSE(on.get_untracked());
  settle();
  EXPECT_EQ(inputs().toggles.back(), ToggleUpdate{ToggleUpdate::On{false}});

  // Disposing the owner ends the toggle's link to its signal, yet the node id can still be sent
  // events, as a late one from the backend would be.
  qor_reactive::dispose_owner(owner);
  owner = qor_reactive::create_child_owner();
  dispatch(toggle, TreeEvent::Toggled{true});
  EXPECT_FALSE(on.get_untracked()) << "a switch after the owner went writes nothing";
}

TEST_F(Inputs, AToggleDisabledAtTheBuildIsSentSoAndThenOnlyRealChanges) {
  auto on = qor_reactive::Signal<bool>::create(false);
  auto enabled = qor_reactive::Signal<bool>::create(false);
  build(Toggle(on).enabled(Source<bool>::reactive([enabled] { return enabled.get(); })));
  // The starting state of a reactive source is sent as a record of its own, so this first entry
  // comes from the build and not from a later change.
  EXPECT_EQ(inputs().toggles, (std::vector<ToggleUpdate>{{ToggleUpdate::Enabled{false}}}));
  enabled.set(false);
  settle();
  EXPECT_EQ(inputs().toggles.size(), 1U) << "false again reaches no widget";
  enabled.set(true);
  settle();
  EXPECT_EQ(inputs().toggles, (std::vector<ToggleUpdate>{{ToggleUpdate::Enabled{false}},
                                                         {ToggleUpdate::Enabled{true}}}));
}

}  // namespace
}  // namespace qor_pieces_test::inputs_test
