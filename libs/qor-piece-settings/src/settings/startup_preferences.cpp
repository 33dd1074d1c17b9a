// The stored appearance and language, applied once at start-up and followed from then on.
#include <optional>
#include <string>

#include "qor/env.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_localization/localization.hpp"
#include "qor_part_preferences/typed_prefs.hpp"
#include "qor_piece_settings/general_section.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "settings/settings_state.hpp"

namespace qor_piece_settings {
namespace {

// A variable that is set but empty counts as not set, so it does not hold back the stored
// preference.
bool overridden(std::string_view variable) {
  const std::optional<std::string> value = qor::env_text(variable);
  return value && !value->empty();
}

// A toolkit without colour schemes keeps its own; the preference is still stored.
void apply_theme(qor_core::Theme theme) {
  if (qor_core::capability_supported(qor_core::Cap::Appearance)) qor_core::set_color_scheme(theme);
}

}  // namespace

void apply_startup_preferences() {
  detail::SettingsThreadState& state = detail::settings_state();
  if (state.startup_applied) return;
  // Set before the work starts, so a call made while the preferences are being applied returns at
  // once instead of adding a second pair of effects.
  state.startup_applied = true;
  const std::string locale = qor_localization::locale_signal().get_untracked();
  // Must happen before the stored language is applied below: this is the locale
  // apply_locale_choice goes back to when the choice is empty.
  if (!state.initial_locale) state.initial_locale = locale;

  const auto theme = qor_part_preferences::typed_pref_theme(qor_part_preferences::kAppearancePref);
  const auto language =
      qor_part_preferences::typed_pref_locale(qor_part_preferences::kLanguagePref);
  // An override holds back only this first apply; the effects below are set up either way.
  if (!overridden(qor_part_preferences::kAppearancePref.override_variable)) {
    apply_theme(theme.get_untracked());
  }
  if (!overridden(qor_part_preferences::kLanguagePref.override_variable)) {
    const std::string code = language.get_untracked();
    // With no stored language the locale is already the initial one, so there is nothing to set.
    if (!code.empty()) apply_locale_choice(code);
  }
  // The root owner holds the effects, so they do not end with the scope that happened to make this
  // call.
  qor_reactive::with_owner(qor_reactive::root_owner(), [&] {
    qor_reactive::Effect::watch([theme] { return theme.get(); }, apply_theme);
    qor_reactive::Effect::watch([language] { return language.get(); },
                                [](const std::string& code) { apply_locale_choice(code); });
  });
}

void apply_locale_choice(std::string_view code) {
  if (!code.empty()) {
    qor_localization::set_locale(code);
    return;
  }
  const std::optional<std::string> initial = detail::settings_state().initial_locale;
  // Before the first start-up apply no initial locale is known, and the current one is set again;
  // it is read untracked so that a calling effect does not depend on it.
  qor_localization::set_locale(initial ? *initial : qor_reactive::untracked([] {
    return qor_localization::locale_signal().get();
  }));
}

}  // namespace qor_piece_settings
