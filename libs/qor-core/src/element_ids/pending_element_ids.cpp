// The element-id declarations of the application and of the settings pages, in table order.
// Until those components are in this tree and contribute their own, they are declared here, so
// the program's catalog already holds its final records.
#include "qor_core/pending_element_ids.hpp"

#include <array>

namespace qor_core {
namespace {

constexpr ElementIdDecl application(std::string_view id) {
  return {id, "qor-loom", "0.5.0", {}, 0, false};
}
constexpr ElementIdDecl settings(std::string_view id, bool keyed) {
  return {id, "qor-piece-settings", "0.6.4", {}, 0, keyed};
}
constexpr bool kKeyed = true;
constexpr bool kStatic = false;

constexpr ElementIdDecl kTbDelete = application("tb_delete");
constexpr ElementIdDecl kWelcomeMark = application("welcome_mark");
constexpr ElementIdDecl kWelcomeBody = application("welcome_body");
constexpr ElementIdDecl kWelcomeTitle = application("welcome_title");
constexpr ElementIdDecl kItemList = application("item_list");
constexpr ElementIdDecl kTbAdd = application("tb_add");
constexpr ElementIdDecl kFieldName = application("field_name");
constexpr ElementIdDecl kFieldDone = application("field_done");
constexpr ElementIdDecl kFieldKind = application("field_kind");
constexpr ElementIdDecl kFieldTint = application("field_tint");
constexpr ElementIdDecl kItemsEmpty = application("items_empty");
constexpr ElementIdDecl kNav = application("nav");

constexpr std::array<const ElementIdDecl*, 12> kApplication = {
    &kTbDelete,  &kWelcomeMark, &kWelcomeBody, &kWelcomeTitle, &kItemList,   &kTbAdd,
    &kFieldName, &kFieldDone,   &kFieldKind,   &kFieldTint,    &kItemsEmpty, &kNav,
};

// Ids declared at two places of the settings pages appear twice.
constexpr ElementIdDecl kPrefValue = settings("pref_value", kKeyed);
constexpr ElementIdDecl kAboutName = settings("about_name", kStatic);
constexpr ElementIdDecl kAboutTagline = settings("about_tagline", kStatic);
constexpr ElementIdDecl kAboutPrivacy = settings("about_privacy", kStatic);
constexpr ElementIdDecl kAboutCopyright = settings("about_copyright", kStatic);
constexpr ElementIdDecl kAboutPage = settings("about_page", kStatic);
constexpr ElementIdDecl kAboutVersion = settings("about_version", kStatic);
constexpr ElementIdDecl kSettingsAbout = settings("settings_about", kStatic);
constexpr ElementIdDecl kPrefValueRow = settings("pref_value", kKeyed);
constexpr ElementIdDecl kLanguagePicker = settings("language_picker", kStatic);
constexpr ElementIdDecl kThemePicker = settings("theme_picker", kStatic);
constexpr ElementIdDecl kPrefDecrement = settings("pref_decrement", kKeyed);
constexpr ElementIdDecl kPrefIncrement = settings("pref_increment", kKeyed);
constexpr ElementIdDecl kSettingsDone = settings("settings_done", kStatic);
constexpr ElementIdDecl kSettingsStack = settings("settings_stack", kStatic);
constexpr ElementIdDecl kSettingsRoot = settings("settings_root", kStatic);
constexpr ElementIdDecl kPrefsGroup = settings("prefs_group", kKeyed);
constexpr ElementIdDecl kPrefsNav = settings("prefs_nav", kStatic);
constexpr ElementIdDecl kAboutLink = settings("about_link", kKeyed);
constexpr ElementIdDecl kPrefsGroupPage = settings("prefs_group", kKeyed);
constexpr ElementIdDecl kAboutDone = settings("about_done", kStatic);
constexpr ElementIdDecl kPref = settings("pref", kKeyed);

constexpr std::array<const ElementIdDecl*, 22> kSettings = {
    &kPrefValue,    &kAboutName,     &kAboutTagline,  &kAboutPrivacy, &kAboutCopyright,
    &kAboutPage,    &kAboutVersion,  &kSettingsAbout, &kPrefValueRow, &kLanguagePicker,
    &kThemePicker,  &kPrefDecrement, &kPrefIncrement, &kSettingsDone, &kSettingsStack,
    &kSettingsRoot, &kPrefsGroup,    &kPrefsNav,      &kAboutLink,    &kPrefsGroupPage,
    &kAboutDone,    &kPref,
};

}  // namespace

std::span<const ElementIdDecl* const> pending_application_element_ids() { return kApplication; }
std::span<const ElementIdDecl* const> pending_settings_element_ids() { return kSettings; }

}  // namespace qor_core
