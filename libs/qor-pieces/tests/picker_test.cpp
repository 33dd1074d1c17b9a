/*
 * Drives pickers through their bound signals and through dispatched choices, and compares what
 * reaches the widget. The props handed over at the build and the updates sent later are recorded
 * apart, so a test can tell a starting state from a change. Signal writes reach the widget only
 * once settle() has let the effects run, which is why it stands between a write and the
 * comparison. The list of updates grows over a test unless cleared, so later expectations repeat
 * the earlier entries.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inputs_test_support.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/inputs/picker.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::picker_test {
namespace {

using qor_core::PickerUpdate;
using qor_core::TreeEvent;
using qor_pieces::Picker;
using qor_pieces::PickerOption;
using qor_pieces::PickerOptions;
using qor_pieces::PickerStyle;
using qor_pieces::Source;
using Option = PickerOption<std::uint8_t>;
using Options = std::vector<Option>;
using Patches = std::vector<PickerUpdate>;

// The index is a position among the options, not an option's value: with 10, 20 and 30, value 30
// is selected(2).
PickerUpdate selected(std::uint64_t index) { return {PickerUpdate::Selected{index}}; }
PickerUpdate options(std::vector<std::string> labels) {
  return {PickerUpdate::Options{std::move(labels)}};
}

class Pickers : public InputsTest {};

TEST_F(Pickers, NoOptionsGiveADisabledPickerAtPositionZero) {
  // No option can match 3, so position 0 is only a fallback here; the disabled state is what tells
  // it from a real choice.
  auto value = qor_reactive::Signal<std::uint8_t>::create(3);
  build(Picker<std::uint8_t>(Options{}, value));
  ASSERT_EQ(inputs().picker_props.size(), 1U);
  EXPECT_FALSE(inputs().picker_props[0].enabled);
  EXPECT_EQ(inputs().picker_props[0].selected, 0U);
  EXPECT_TRUE(inputs().picker_props[0].options.empty());
}

TEST_F(Pickers, TheSelectionFollowsTheValueAndChoicesWriteIt) {
  auto value = qor_reactive::Signal<std::uint8_t>::create(20);
  const NodeId picker =
      build(Picker<std::uint8_t>(Options{{10, "Ten"}, {20, "Twenty"}, {30, "Thirty"}}, value)
                .style(PickerStyle::LinkedToggles));
  EXPECT_EQ(inputs().picker_props[0].selected, 1U);
  EXPECT_EQ(inputs().picker_props[0].options,
            (std::vector<std::string>{"Ten", "Twenty", "Thirty"}));
  // Value 20 was resolved to position 1 in the props themselves, so the build needs no update
  // after it.
  EXPECT_TRUE(inputs().pickers.empty());

  value.set(30);
  settle();
  EXPECT_EQ(inputs().pickers, (Patches{selected(2)}));
  // The choice writes the value at once, before any settle(). The settle() after it gives the
  // selection effect its chance to echo position 0 back, which it must not do.
  dispatch(picker, TreeEvent::Selected{0});
  EXPECT_EQ(value.get_untracked(), 10);
  settle();
  EXPECT_EQ(inputs().pickers, (Patches{selected(2)})) << "the native widget already shows it";

  // The cast wraps to the largest 64-bit number, and 3 is one past the last position, 2. Both ends
  // need a bounds check before the options are indexed.
  dispatch(picker, TreeEvent::Selected{std::uint64_t(-1)});
  dispatch(picker, TreeEvent::Selected{3});
  EXPECT_EQ(value.get_untracked(), 10) << "positions -1 and the count write nothing";

  value.set(99);  // no option: the selection stays as it is
  settle();
  // Position 0 is sent although the user's choice had put the widget there: after a value without
  // an option, the next match is sent again. The 99 itself adds no entry.
  value.set(10);
  settle();
  EXPECT_EQ(inputs().pickers, (Patches{selected(2), selected(0)}));
}

TEST_F(Pickers, SameLabelsWithOtherValuesSendNoOptionsButMapLaterChoices) {
  auto base = qor_reactive::Signal<std::uint8_t>::create(0);
  auto value = qor_reactive::Signal<std::uint8_t>::create(1);
  // Reading base inside the closure makes the options follow it. The values go from 1 and 2 to 101
  // and 102 while the labels stay equal.
  PickerOptions<std::uint8_t> produced = qor::share_fn<Options()>([base] {
    const std::uint8_t b = base.get();
    return Options{{std::uint8_t(b + 1), "One"}, {std::uint8_t(b + 2), "Two"}};
  });
  const NodeId picker = build(Picker<std::uint8_t>(produced, value));
  base.set(100);
  settle();
  EXPECT_TRUE(inputs().pickers.empty());
  // Position 1 must be looked up in the new options: 100 + 2 gives 102, where the old ones would
  // give 2.
  dispatch(picker, TreeEvent::Selected{1});
  EXPECT_EQ(value.get_untracked(), 102);
}

TEST_F(Pickers, ALanguageSwitchSendsOneOptionsAndOneSelection) {
  // Both relayout a drop-down (style 0); the selection does not relayout the other styles.
  const struct {
    PickerStyle style;
    // One flag per update in the order they are sent, options first and selection second.
    std::vector<bool> relayouts;
  } cases[] = {{PickerStyle::DropDown, {true, true}},
               {PickerStyle::LinkedToggles, {true, false}},
               {PickerStyle::RadioButtons, {true, false}}};
  for (const auto& c : cases) {
    auto french = qor_reactive::Signal<bool>::create(false);
    auto label = [french](std::string en, std::string fr) {
      return Source<std::string>::reactive([french, en, fr] { return french.get() ? fr : en; });
    };
    auto value = qor_reactive::Signal<std::uint8_t>::create(2);
    const NodeId picker =
        build(Picker<std::uint8_t>(
                  Options{{1, label("Light", "Clair")}, {2, label("Dark", "Sombre")}}, value)
                  .style(c.style));
    // Finishes the layout of the build and drops what it recorded, so that the lists below hold
    // the language switch alone.
    qor_core::relayout();
    inputs().pickers.clear();
    inputs().picker_relayouts.clear();
    watch_picker_relayouts();
    french.set(true);
    settle();
    // The value stays 2 at position 1, yet the selection is sent after the new labels.
    EXPECT_EQ(inputs().pickers, (Patches{options({"Clair", "Sombre"}), selected(1)}))
        << "style " << int(c.style);
    EXPECT_EQ(inputs().picker_relayouts, c.relayouts) << "style " << int(c.style);
    // The window lays out its first child only: the next case's picker takes its place.
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(picker); });
  }
}

TEST_F(Pickers, AnEmptiedListDisablesOnTheNextEnabledChange) {
  auto count = qor_reactive::Signal<int>::create(2);
  auto enabled = qor_reactive::Signal<bool>::create(true);
  auto value = qor_reactive::Signal<std::uint8_t>::create(0);
  PickerOptions<std::uint8_t> produced = qor::share_fn<Options()>([count] {
    Options out;
    // The loop condition reads count even when it is 0, so an empty result still depends on it.
    for (int i = 0; i < count.get(); ++i) out.push_back({std::uint8_t(i), std::to_string(i)});
    return out;
  });
  build(Picker<std::uint8_t>(produced, value).enabled(Source<bool>::reactive([enabled] {
    return enabled.get();
  })));
  count.set(0);
  settle();
  EXPECT_EQ(inputs().pickers, (Patches{options({})}));
  // Of the two flips only the one to false sends an update; going back to true is outweighed by
  // the empty list.
  enabled.set(false);
  settle();
  enabled.set(true);
  settle();
  EXPECT_EQ(inputs().pickers, (Patches{options({}), {PickerUpdate::Enabled{false}}}))
      << "with no options the picker stays disabled";
}

TEST_F(Pickers, ABindingWithoutAValueStartsAtZeroAndWaitsForAMatch) {
  auto value = qor_reactive::Signal<std::optional<std::uint8_t>>::create(std::nullopt);
  const NodeId picker = build(Picker<std::uint8_t>(Options{{5, "Five"}, {6, "Six"}}, value));
  EXPECT_EQ(inputs().picker_props[0].selected, 0U);
  // Value 6 sits at position 1, the first match since the build, so the selection moves off its
  // fallback.
  value.set(std::uint8_t{6});
  settle();
  EXPECT_EQ(inputs().pickers, (Patches{selected(1)}));
  dispatch(picker, TreeEvent::Selected{0});
  EXPECT_EQ(value.get_untracked(), std::optional<std::uint8_t>(5));
}

}  // namespace
}  // namespace qor_pieces_test::picker_test
