#pragma once
// The fixture of the input piece tests: the update records of toggles, sliders, text fields and
// pickers in the order the backend got them and, when watched, whether each picker update asked
// for a new layout.

#include <cstdint>
#include <memory>
#include <vector>

#include "leaves_test_support.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/update_records.hpp"

namespace qor_pieces_test {

class InputsTest : public LeavesTest {
 protected:
  struct Inputs {
    std::vector<qor_core::ToggleUpdate> toggles;
    std::vector<qor_core::SliderUpdate> sliders;
    std::vector<qor_core::TextFieldUpdate> fields;
    std::vector<qor_core::PickerUpdate> pickers;
    std::vector<qor_core::PickerProps> picker_props;
    std::vector<qor_core::TextFieldProps> field_props;
    // One entry per picker update while watched: true when it made the picker measure again.
    std::vector<bool> picker_relayouts;
    bool watch_relayouts = false;
  };

  void SetUp() override {
    LeavesTest::SetUp();
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [in = inputs_](std::string_view, qor::AnyRef props) {
          if (const auto* p = props.get_if<qor_core::PickerProps>()) in->picker_props.push_back(*p);
          if (const auto* p = props.get_if<qor_core::TextFieldProps>()) {
            in->field_props.push_back(*p);
          }
        });
    script().on_update = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [in = inputs_, script = &script()](std::string_view, qor::AnyRef update) {
          if (const auto* u = update.get_if<qor_core::ToggleUpdate>()) in->toggles.push_back(*u);
          if (const auto* u = update.get_if<qor_core::SliderUpdate>()) in->sliders.push_back(*u);
          if (const auto* u = update.get_if<qor_core::TextFieldUpdate>()) in->fields.push_back(*u);
          if (const auto* u = update.get_if<qor_core::PickerUpdate>()) {
            in->pickers.push_back(*u);
            if (in->watch_relayouts) note_relayout(in, script);
          }
        });
  }

  Inputs& inputs() { return *inputs_; }
  // From now on, notes for each picker update whether it asked for a new layout. Lay the tree out
  // first, so that only the updates leave anything to measure.
  void watch_picker_relayouts() { inputs_->watch_relayouts = true; }

 private:
  // The update is handed over inside the tree's borrow; right after it, and before the next
  // update, a layout pass measures again only what the update marked.
  static void note_relayout(std::shared_ptr<Inputs> in,
                            qor_testing::RecordingBackend::Script* script) {
    qor_core::run_when_tree_free([in = std::move(in), script] {
      const std::uint64_t before = script->measure_calls;
      qor_core::relayout();
      in->picker_relayouts.push_back(script->measure_calls > before);
    });
  }

  std::shared_ptr<Inputs> inputs_ = std::make_shared<Inputs>();
};

}  // namespace qor_pieces_test
