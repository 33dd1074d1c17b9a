#pragma once
// The element ids the settings and about pages declare, and their contribution to the program's
// declaration table.

#include <span>

#include "qor_core/element_ids.hpp"

namespace qor_piece_settings {

// A row bound to a typed preference, keyed by the preference key.
extern const qor_core::ElementIdDecl kPrefIdDecl;
extern const qor_core::ElementIdDecl kThemePickerIdDecl;
extern const qor_core::ElementIdDecl kLanguagePickerIdDecl;
// The stepper's buttons, keyed by the row id's text.
extern const qor_core::ElementIdDecl kPrefDecrementIdDecl;
extern const qor_core::ElementIdDecl kPrefIncrementIdDecl;

// All twenty-two, "pref_value" to "pref", in table order; ids declared at two places of the
// pages appear twice.
std::span<const qor_core::ElementIdDecl* const> element_id_declarations();

}  // namespace qor_piece_settings
