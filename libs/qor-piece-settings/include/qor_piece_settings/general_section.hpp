#pragma once
// The framework's own "general" section with the appearance and language pickers, and the
// start-up application of the stored appearance and language, which then follow every later
// change of their preferences. Main thread.

#include <span>
#include <string_view>
#include <utility>

#include "qor_piece_settings/settings_records.hpp"

namespace qor_piece_settings {

// A locale code and the language's name in that language ("fr", "Français").
struct Language {
  std::string_view code;
  std::string_view native_name;
};

SettingsSection general_section(std::span<const Language> languages);
// Light, Dark, System, shown inline; only where the backend supports the appearance at all.
SettingsRow theme_picker_row();
// "System" (the empty code), then each language under its own name.
SettingsRow language_picker_row(std::span<const Language> languages);

// Once per thread: records the locale in force, applies the stored appearance (unless
// QOR_THEME overrides it) and language (unless QOR_LOCALE does), and starts following their
// later changes.
void apply_startup_preferences();

// A code becomes the locale; the empty code restores the locale in force when the start-up
// preferences were first applied.
void apply_locale_choice(std::string_view code);

}  // namespace qor_piece_settings
