#pragma once
// The renderer table entries of the six native controls, in table order: "qor.piece.combobox",
// "qor.piece.colorpicker", "qor.piece.searchfield", "qor.piece.stepper",
// "qor.piece.datepicker", "qor.piece.timepicker". Their props and update values are in
// qor_core/control_props.hpp.

#include <span>

#include "qor_contract/renderer_registration.hpp"

namespace qor_toolkit_gtk {

std::span<const qor_contract::RegistrationFn> renderer_registrations();

}  // namespace qor_toolkit_gtk
