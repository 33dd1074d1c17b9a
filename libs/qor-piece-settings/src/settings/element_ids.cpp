// The settings pages' element-id declarations in their fixed order.
#include "qor_piece_settings/element_ids.hpp"

#include <array>
#include <string_view>

namespace qor_piece_settings {
namespace {

// Being constexpr, it lets the declarations below be initialized at compile time, so code that
// runs during static initialization elsewhere already sees them filled in.
constexpr qor_core::ElementIdDecl declared(std::string_view id, bool keyed) {
  return {id, "qor-piece-settings", "0.6.4", {}, 0, keyed};
}
constexpr bool kKeyed = true;
constexpr bool kStatic = false;

// These two have no name outside this file and are reached through element_id_declarations(). This
// one has the same id text as kPrefValueIdDecl but is a separate object with its own address.
constexpr qor_core::ElementIdDecl kPrefValueRow = declared("pref_value", kKeyed);
constexpr qor_core::ElementIdDecl kPrefsNav = declared("prefs_nav", kStatic);

}  // namespace

// Element ids can point at their declaration, as the pickers' ids do, so these objects need static
// storage. Keyed declarations are combined with a key, as kPrefIdDecl is with a preference key in
// the choice rows; static ones are used as they stand.
const qor_core::ElementIdDecl kPrefValueIdDecl = declared("pref_value", kKeyed);
const qor_core::ElementIdDecl kAboutNameIdDecl = declared("about_name", kStatic);
const qor_core::ElementIdDecl kAboutTaglineIdDecl = declared("about_tagline", kStatic);
const qor_core::ElementIdDecl kAboutPrivacyIdDecl = declared("about_privacy", kStatic);
const qor_core::ElementIdDecl kAboutCopyrightIdDecl = declared("about_copyright", kStatic);
const qor_core::ElementIdDecl kAboutPageIdDecl = declared("about_page", kStatic);
const qor_core::ElementIdDecl kAboutVersionIdDecl = declared("about_version", kStatic);
const qor_core::ElementIdDecl kSettingsAboutIdDecl = declared("settings_about", kStatic);
const qor_core::ElementIdDecl kSettingsDoneIdDecl = declared("settings_done", kStatic);
const qor_core::ElementIdDecl kSettingsStackIdDecl = declared("settings_stack", kStatic);
const qor_core::ElementIdDecl kSettingsRootIdDecl = declared("settings_root", kStatic);
const qor_core::ElementIdDecl kPrefsGroupIdDecl = declared("prefs_group", kKeyed);
const qor_core::ElementIdDecl kAboutLinkIdDecl = declared("about_link", kKeyed);
const qor_core::ElementIdDecl kPrefsGroupRowIdDecl = declared("prefs_group", kKeyed);
const qor_core::ElementIdDecl kAboutDoneIdDecl = declared("about_done", kStatic);
const qor_core::ElementIdDecl kPrefIdDecl = declared("pref", kKeyed);
const qor_core::ElementIdDecl kThemePickerIdDecl = declared("theme_picker", kStatic);
const qor_core::ElementIdDecl kLanguagePickerIdDecl = declared("language_picker", kStatic);
const qor_core::ElementIdDecl kPrefDecrementIdDecl = declared("pref_decrement", kKeyed);
const qor_core::ElementIdDecl kPrefIncrementIdDecl = declared("pref_increment", kKeyed);

// The array is static, so the span stays valid after the call. It lists the 20 public declarations
// and the two local ones, in an order that differs from the definitions above. When adding a
// declaration, raise the size as well: too small a size does not compile, while too large a one
// leaves null pointers at the end.
std::span<const qor_core::ElementIdDecl* const> element_id_declarations() {
  static const std::array<const qor_core::ElementIdDecl*, 22> declarations = {
      &kPrefValueIdDecl,      &kAboutNameIdDecl,      &kAboutTaglineIdDecl,
      &kAboutPrivacyIdDecl,   &kAboutCopyrightIdDecl, &kAboutPageIdDecl,
      &kAboutVersionIdDecl,   &kSettingsAboutIdDecl,  &kPrefValueRow,
      &kLanguagePickerIdDecl, &kThemePickerIdDecl,    &kPrefDecrementIdDecl,
      &kPrefIncrementIdDecl,  &kSettingsDoneIdDecl,   &kSettingsStackIdDecl,
      &kSettingsRootIdDecl,   &kPrefsGroupIdDecl,     &kPrefsNav,
      &kAboutLinkIdDecl,      &kPrefsGroupRowIdDecl,  &kAboutDoneIdDecl,
      &kPrefIdDecl,
  };
  return declarations;
}

}  // namespace qor_piece_settings
