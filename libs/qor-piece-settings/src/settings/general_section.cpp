// The framework's "general" section: the appearance and language pickers.
#include "qor_piece_settings/general_section.hpp"

#include <string>
#include <utility>
#include <vector>

#include "qor_core/symbols.hpp"
#include "qor_piece_settings/element_ids.hpp"
#include "qor_piece_settings/pref_rows.hpp"

namespace qor_piece_settings {
namespace {

using qor_localization_ui::text_key;

}  // namespace

// Startup preferences are applied before the rows are made, because a choice row reads its
// preference's current value for its first selection. The pickers make the same call so that they
// also work alone; it therefore runs three times here and has to tolerate repetition.
SettingsSection general_section(std::span<const Language> languages) {
  apply_startup_preferences();
  return SettingsSection("general", text_key("qor_settings_general"))
      .symbol(qor_core::Symbol::Settings)
      .row(theme_picker_row())
      .row(language_picker_row(languages));
}

SettingsRow theme_picker_row() {
  apply_startup_preferences();
  SettingsRow row =
      choice_row_for_pref(qor_part_preferences::kAppearancePref, text_key("qor_settings_theme"),
                          {{qor_core::Theme::Light, text_of(text_key("qor_theme_light"))},
                           {qor_core::Theme::Dark, text_of(text_key("qor_theme_dark"))},
                           {qor_core::Theme::System, text_of(text_key("qor_theme_system"))}});
  // bound_choice_row() creates the choice with this flag off. std::get relies on the row being a
  // Choice and would throw for another kind.
  std::get<row_kind::Choice>(row.kind).shown_inline = true;
  return std::move(row)
      .id(qor_core::ElementId{std::string(kThemePickerIdDecl.id), &kThemePickerIdDecl})
      .visible_if_supported(qor_core::Cap::Appearance);
}

SettingsRow language_picker_row(std::span<const Language> languages) {
  apply_startup_preferences();
  std::vector<std::pair<std::string, TextSource>> choices;
  // Comes before the languages, so languages[i] ends up at position i + 1. A stored code that is
  // not in the list also starts at this entry, position 0.
  choices.emplace_back(std::string(), text_of(text_key("qor_theme_system")));
  for (const Language& language : languages) {
    // Code and name are copied into strings, so the row does not depend on the caller's span after
    // this returns.
    choices.emplace_back(std::string(language.code), TextSource(std::string(language.native_name)));
  }
  return choice_row_for_text_pref(qor_part_preferences::kLanguagePref,
                                  text_key("qor_settings_language"), std::move(choices))
      .id(qor_core::ElementId{std::string(kLanguagePickerIdDecl.id), &kLanguagePickerIdDecl});
}

}  // namespace qor_piece_settings
