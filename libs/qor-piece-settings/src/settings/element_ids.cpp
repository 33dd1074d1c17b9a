// The settings pages' element-id declarations in their fixed order.
#include "qor_piece_settings/element_ids.hpp"

#include <array>
#include <string_view>

namespace qor_piece_settings {
namespace {

constexpr qor_core::ElementIdDecl declared(std::string_view id, bool keyed) {
  return {id, "qor-piece-settings", "0.6.4", {}, 0, keyed};
}
constexpr bool kKeyed = true;
constexpr bool kStatic = false;

constexpr qor_core::ElementIdDecl kPrefValue = declared("pref_value", kKeyed);
constexpr qor_core::ElementIdDecl kAboutName = declared("about_name", kStatic);
constexpr qor_core::ElementIdDecl kAboutTagline = declared("about_tagline", kStatic);
constexpr qor_core::ElementIdDecl kAboutPrivacy = declared("about_privacy", kStatic);
constexpr qor_core::ElementIdDecl kAboutCopyright = declared("about_copyright", kStatic);
constexpr qor_core::ElementIdDecl kAboutPage = declared("about_page", kStatic);
constexpr qor_core::ElementIdDecl kAboutVersion = declared("about_version", kStatic);
constexpr qor_core::ElementIdDecl kSettingsAbout = declared("settings_about", kStatic);
constexpr qor_core::ElementIdDecl kPrefValueRow = declared("pref_value", kKeyed);
constexpr qor_core::ElementIdDecl kSettingsDone = declared("settings_done", kStatic);
constexpr qor_core::ElementIdDecl kSettingsStack = declared("settings_stack", kStatic);
constexpr qor_core::ElementIdDecl kSettingsRoot = declared("settings_root", kStatic);
constexpr qor_core::ElementIdDecl kPrefsGroup = declared("prefs_group", kKeyed);
constexpr qor_core::ElementIdDecl kPrefsNav = declared("prefs_nav", kStatic);
constexpr qor_core::ElementIdDecl kAboutLink = declared("about_link", kKeyed);
constexpr qor_core::ElementIdDecl kPrefsGroupPage = declared("prefs_group", kKeyed);
constexpr qor_core::ElementIdDecl kAboutDone = declared("about_done", kStatic);

}  // namespace

const qor_core::ElementIdDecl kPrefIdDecl = declared("pref", kKeyed);
const qor_core::ElementIdDecl kThemePickerIdDecl = declared("theme_picker", kStatic);
const qor_core::ElementIdDecl kLanguagePickerIdDecl = declared("language_picker", kStatic);
const qor_core::ElementIdDecl kPrefDecrementIdDecl = declared("pref_decrement", kKeyed);
const qor_core::ElementIdDecl kPrefIncrementIdDecl = declared("pref_increment", kKeyed);

std::span<const qor_core::ElementIdDecl* const> element_id_declarations() {
  static const std::array<const qor_core::ElementIdDecl*, 22> declarations = {
      &kPrefValue,           &kAboutName,
      &kAboutTagline,        &kAboutPrivacy,
      &kAboutCopyright,      &kAboutPage,
      &kAboutVersion,        &kSettingsAbout,
      &kPrefValueRow,        &kLanguagePickerIdDecl,
      &kThemePickerIdDecl,   &kPrefDecrementIdDecl,
      &kPrefIncrementIdDecl, &kSettingsDone,
      &kSettingsStack,       &kSettingsRoot,
      &kPrefsGroup,          &kPrefsNav,
      &kAboutLink,           &kPrefsGroupPage,
      &kAboutDone,           &kPrefIdDecl,
  };
  return declarations;
}

}  // namespace qor_piece_settings
