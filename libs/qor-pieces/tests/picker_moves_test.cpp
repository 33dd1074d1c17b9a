// A picker whose options change order under its value: the widget's selection must keep showing
// the bound value, whichever effect moved it last.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "inputs_test_support.hpp"
#include "qor_pieces/inputs/picker.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::picker_moves_test {
namespace {

using qor_core::PickerUpdate;
using qor_core::TreeEvent;
using qor_pieces::Picker;
using qor_pieces::PickerOptions;
using Options = std::vector<qor_pieces::PickerOption<std::uint8_t>>;
using Patches = std::vector<PickerUpdate>;

PickerUpdate selected(std::uint64_t index) { return {PickerUpdate::Selected{index}}; }
PickerUpdate options(std::vector<std::string> labels) {
  return {PickerUpdate::Options{std::move(labels)}};
}

class PickerMoves : public InputsTest {
 protected:
  // Light (1) and Dark (2), in that order or reversed, as a sorted language list would move.
  PickerOptions<std::uint8_t> ordered_by(qor_reactive::Signal<bool> reversed) {
    return qor::share_fn<Options()>([reversed] {
      if (reversed.get()) return Options{{2, "Dark"}, {1, "Light"}};
      return Options{{1, "Light"}, {2, "Dark"}};
    });
  }
};

TEST_F(PickerMoves, AValueAtTheOldPositionOfTheShownOptionIsShown) {
  auto reversed = qor_reactive::Signal<bool>::create(false);
  auto value = qor_reactive::Signal<std::uint8_t>::create(1);
  build(Picker<std::uint8_t>(ordered_by(reversed), value)
            .style(qor_pieces::PickerStyle::LinkedToggles));
  reversed.set(true);
  settle();
  EXPECT_EQ(inputs().pickers, (Patches{options({"Dark", "Light"}), selected(1)}));

  // Dark now sits at position 0, where Light was at the build: the widget must move to it.
  value.set(2);
  settle();
  EXPECT_EQ(inputs().pickers, (Patches{options({"Dark", "Light"}), selected(1), selected(0)}));
  value.set(1);
  settle();
  EXPECT_EQ(inputs().pickers.back(), selected(1));
}

TEST_F(PickerMoves, AChoiceAfterTheOptionsMovedIsNotSentBack) {
  auto reversed = qor_reactive::Signal<bool>::create(false);
  auto value = qor_reactive::Signal<std::uint8_t>::create(1);
  const NodeId picker = build(Picker<std::uint8_t>(ordered_by(reversed), value)
                                  .style(qor_pieces::PickerStyle::LinkedToggles));
  reversed.set(true);
  settle();
  inputs().pickers.clear();
  dispatch(picker, TreeEvent::Selected{0});
  settle();
  EXPECT_EQ(value.get_untracked(), 2);
  EXPECT_TRUE(inputs().pickers.empty()) << "the widget shows the choice already";
}

}  // namespace
}  // namespace qor_pieces_test::picker_moves_test
