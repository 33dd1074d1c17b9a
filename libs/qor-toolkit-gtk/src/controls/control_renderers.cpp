/*
 * Ties each of the six native controls to the functions that build, update, measure and unmount
 * it. Each small function returns one registration by value, and the table holds pointers to those
 * functions, so a registration comes into being only when a caller runs its entry. The date and
 * time entries name the same measure function but different functions for everything else.
 */
#include "qor_toolkit_gtk/control_renderers.hpp"

#include <array>

#include "controls/control_renderers_impl.hpp"
#include "qor_core/control_props.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_contract::RegistrationFn;
using qor_contract::RendererRegistration;

RendererRegistration combobox_renderer() {
  return {qor_core::kComboboxKind, &combobox_build, &combobox_update, &combobox_measure,
          &combobox_unmount};
}
RendererRegistration colorpicker_renderer() {
  return {qor_core::kColorPickerKind, &colorpicker_build, &colorpicker_update, &colorpicker_measure,
          &colorpicker_unmount};
}
RendererRegistration searchfield_renderer() {
  return {qor_core::kSearchFieldKind, &searchfield_build, &searchfield_update, &searchfield_measure,
          &searchfield_unmount};
}
RendererRegistration stepper_renderer() {
  return {qor_core::kStepperKind, &stepper_build, &stepper_update, &stepper_measure,
          &stepper_unmount};
}
RendererRegistration datepicker_renderer() {
  return {qor_core::kDatePickerKind, &datepicker_build, &datepicker_update, &datetime_measure,
          &datepicker_unmount};
}
RendererRegistration timepicker_renderer() {
  return {qor_core::kTimePickerKind, &timepicker_build, &timepicker_update, &datetime_measure,
          &timepicker_unmount};
}

// The size is spelled out, so a seventh entry does not compile until it is raised.
constexpr std::array<RegistrationFn, 6> kControls = {&combobox_renderer,    &colorpicker_renderer,
                                                     &searchfield_renderer, &stepper_renderer,
                                                     &datepicker_renderer,  &timepicker_renderer};

}  // namespace

// The span views kControls, which has static storage, so it stays valid after the call.
std::span<const RegistrationFn> renderer_registrations() { return kControls; }

}  // namespace qor_toolkit_gtk
