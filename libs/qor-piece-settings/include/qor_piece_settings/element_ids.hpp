#pragma once
// The element ids the settings and about pages declare, and their contribution to the program's
// declaration table.

#include <span>

#include "qor_core/element_ids.hpp"

namespace qor_piece_settings {

// A panel slider's value label, keyed by the row id's text.
extern const qor_core::ElementIdDecl kPrefValueIdDecl;
// A row bound to a typed preference, keyed by the preference key.
extern const qor_core::ElementIdDecl kPrefIdDecl;
extern const qor_core::ElementIdDecl kThemePickerIdDecl;
extern const qor_core::ElementIdDecl kLanguagePickerIdDecl;
// The stepper's buttons, keyed by the row id's text.
extern const qor_core::ElementIdDecl kPrefDecrementIdDecl;
extern const qor_core::ElementIdDecl kPrefIncrementIdDecl;

// The pages' ids. "prefs_group" is declared twice: a section's content column, and its row on
// the settings root page.
extern const qor_core::ElementIdDecl kAboutNameIdDecl;
extern const qor_core::ElementIdDecl kAboutTaglineIdDecl;
extern const qor_core::ElementIdDecl kAboutPrivacyIdDecl;
extern const qor_core::ElementIdDecl kAboutCopyrightIdDecl;
extern const qor_core::ElementIdDecl kAboutPageIdDecl;
extern const qor_core::ElementIdDecl kAboutVersionIdDecl;
extern const qor_core::ElementIdDecl kAboutLinkIdDecl;
extern const qor_core::ElementIdDecl kAboutDoneIdDecl;
extern const qor_core::ElementIdDecl kSettingsAboutIdDecl;
extern const qor_core::ElementIdDecl kSettingsDoneIdDecl;
extern const qor_core::ElementIdDecl kSettingsStackIdDecl;
extern const qor_core::ElementIdDecl kSettingsRootIdDecl;
extern const qor_core::ElementIdDecl kPrefsGroupIdDecl;
extern const qor_core::ElementIdDecl kPrefsGroupRowIdDecl;

// All twenty-two, "pref_value" to "pref", in table order; ids declared at two places of the
// pages appear twice.
std::span<const qor_core::ElementIdDecl* const> element_id_declarations();

}  // namespace qor_piece_settings
