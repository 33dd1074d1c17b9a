#pragma once
// The fixture of the input piece tests: the update records of toggles, sliders, text fields and
// pickers in the order the backend got them, with their relayout flags.

#include <memory>
#include <vector>

#include "leaves_test_support.hpp"
#include "qor_core/props.hpp"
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
        [in = inputs_](std::string_view, qor::AnyRef update) {
          if (const auto* u = update.get_if<qor_core::ToggleUpdate>()) in->toggles.push_back(*u);
          if (const auto* u = update.get_if<qor_core::SliderUpdate>()) in->sliders.push_back(*u);
          if (const auto* u = update.get_if<qor_core::TextFieldUpdate>()) in->fields.push_back(*u);
          if (const auto* u = update.get_if<qor_core::PickerUpdate>()) in->pickers.push_back(*u);
        });
  }

  Inputs& inputs() { return *inputs_; }

 private:
  std::shared_ptr<Inputs> inputs_ = std::make_shared<Inputs>();
};

}  // namespace qor_pieces_test
