// The general section and its pickers: their rows, the start-up application of the stored
// appearance and language, and how a choice reaches the preference, the store and the toolkit.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "qor_part_preferences/prefs_file.hpp"
#include "qor_part_preferences/typed_prefs.hpp"
#include "qor_piece_settings/general_section.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_testing/scoped_env.hpp"
#include "settings_test_support.hpp"

namespace qor_piece_settings_test::general_section_test {
namespace {

using qor_core::Theme;
using qor_piece_settings::Language;
using qor_piece_settings::SettingsRow;
using qor_piece_settings::SettingsSection;
namespace row_kind = qor_piece_settings::row_kind;

// Builds the appearance and language pickers and checks them against the stored preferences, the
// locale signal and the recorded toolkit calls. A test stores a value or sets a signal, builds a
// row or runs the start-up step, and calls settle after a change before reading its effects.
// Stored values must be in place before the first row is built, because building one already
// applies them. Positions used throughout: Light 0, Dark 1, System 2 for the appearance; System 0,
// English 1, Français 2 for these languages.
constexpr std::array<Language, 2> kLanguages{{{"en", "English"}, {"fr", "Français"}}};

// Throws if the row is of another kind, which fails the test. The reference points into the row
// and lives no longer than it does.
const row_kind::Choice& choice_of(const SettingsRow& row) {
  return std::get<row_kind::Choice>(row.kind);
}

std::vector<std::string> option_texts(const SettingsRow& row) {
  std::vector<std::string> texts;
  // Each option is read at the time of the call, so the same row gives new texts after the locale
  // changes.
  for (const auto& option : choice_of(row).options) texts.push_back(option.read_untracked());
  return texts;
}

// Separate calls reach the same preference: a test may set through one signal and read through
// another.
qor_reactive::Signal<Theme> theme_pref() {
  return qor_part_preferences::typed_pref_theme(qor_part_preferences::kAppearancePref);
}
qor_reactive::Signal<std::string> language_pref() {
  return qor_part_preferences::typed_pref_locale(qor_part_preferences::kLanguagePref);
}

// Counts the notifications of `signal` after now.
template <class T>
std::shared_ptr<int> count_changes(qor_reactive::Signal<T> signal) {
  // Shared with the effect, which belongs to the root owner and may outlive the calling test's
  // locals.
  auto count = std::make_shared<int>(0);
  qor_reactive::with_owner(qor_reactive::root_owner(), [&] {
    qor_reactive::Effect::watch([signal] { return signal.get(); }, [count](const T&) { ++*count; });
  });
  return count;
}

using GeneralSection = SettingsTest;

// Both rows are described once, in English. Reading the same language row again after the switch
// to French shows that its labels are live and not copied when the row was made.
TEST_F(GeneralSection, HoldsTheAppearanceThenTheLanguageInOneGroup) {
  const SettingsSection general = qor_piece_settings::general_section(kLanguages);
  EXPECT_EQ(general.id, "general");
  EXPECT_EQ(general.title.read_untracked(), "General");
  EXPECT_EQ(general.image, qor_piece_settings::SectionIcon(
                               qor_piece_settings::SymbolIcon{qor_core::Symbol::Settings}));
  EXPECT_EQ(general.order, 0);
  EXPECT_TRUE(general.is_visible());
  ASSERT_EQ(general.groups.size(), 1U);
  ASSERT_EQ(general.groups[0].rows.size(), 2U);

  const SettingsRow& theme = general.groups[0].rows[0];
  EXPECT_EQ(option_texts(theme), (std::vector<std::string>{"Light", "Dark", "System"}));
  EXPECT_TRUE(choice_of(theme).shown_inline);
  EXPECT_EQ(theme.element_id->text, "theme_picker");
  EXPECT_EQ(theme.title.read_untracked(), "Appearance");
  EXPECT_TRUE(theme.is_visible());

  const SettingsRow& language = general.groups[0].rows[1];
  EXPECT_EQ(option_texts(language), (std::vector<std::string>{"System", "English", "Français"}));
  EXPECT_FALSE(choice_of(language).shown_inline);
  EXPECT_EQ(language.element_id->text, "language_picker");
  EXPECT_EQ(language.title.read_untracked(), "Language");

  // The labels follow the language, the languages' own names do not.
  qor_localization::set_locale("fr");
  EXPECT_EQ(option_texts(language), (std::vector<std::string>{"Système", "English", "Français"}));
}

TEST_F(GeneralSection, TheAppearanceRowIsLeftOutWhereTheToolkitHasNoAppearance) {
  // Declared missing before the section is built. The appearance row remains in the group, only
  // hidden, so the language row is still at index 1.
  lacks({Cap::Appearance});
  const SettingsSection general = qor_piece_settings::general_section({});
  EXPECT_FALSE(general.groups[0].rows[0].is_visible());
  const SettingsRow& language = general.groups[0].rows[1];
  EXPECT_TRUE(language.is_visible());
  EXPECT_EQ(option_texts(language), (std::vector<std::string>{"System"}))
      << "System is offered even without languages";
}

// Two sections, a single picker and the explicit call could each apply the stored values. One
// recorded "color-scheme 1" for the stored dark shows that the later ones did nothing.
TEST_F(GeneralSection, StartUpPreferencesApplyOnce) {
  ASSERT_TRUE(qor_part_preferences::prefs_set("qor.appearance", "dark"));
  ASSERT_TRUE(qor_part_preferences::prefs_set("qor.locale", "fr"));
  qor_piece_settings::general_section(kLanguages);
  qor_piece_settings::general_section(kLanguages);
  qor_piece_settings::theme_picker_row();
  qor_piece_settings::apply_startup_preferences();
  EXPECT_EQ(calls_starting("color-scheme"), (std::vector<std::string>{"color-scheme 1"}));
  EXPECT_EQ(qor_localization::locale_signal().get_untracked(), "fr");
}

TEST_F(GeneralSection, AToolkitWithoutAppearanceNeverGetsTheStoredOne) {
  lacks({Cap::Appearance});
  ASSERT_TRUE(qor_part_preferences::prefs_set("qor.appearance", "dark"));
  qor_piece_settings::apply_startup_preferences();
  // Changes the preference after start-up as well, so both ways to the toolkit are covered:
  // neither makes a call, while the new value still reaches the store.
  theme_pref().set(Theme::Light);
  settle();
  EXPECT_TRUE(calls_starting("color-scheme").empty());
  EXPECT_EQ(qor_part_preferences::prefs_get("qor.appearance"), "light") << "still stored";
}

// QOR_THEME's value (none: unset), and whether the stored appearance is applied at start-up.
struct ThemeOverrideCase {
  const char* name;
  const char* value;
  bool applied;
};

class ThemeOverride : public SettingsTest, public testing::WithParamInterface<ThemeOverrideCase> {};

TEST_P(ThemeOverride, OnlyAnEmptyOrUnsetOverrideLetsTheStoredAppearanceApply) {
  const ThemeOverrideCase& c = GetParam();
  qor_testing::ScopedEnv env;
  // A null value removes the variable and "" leaves it present but empty. These are separate cases
  // with the same outcome.
  if (c.value == nullptr) {
    env.unset("QOR_THEME");
  } else {
    env.set("QOR_THEME", c.value);
  }
  // Dark is stored in every case, so a missing call can only come from the override.
  ASSERT_TRUE(qor_part_preferences::prefs_set("qor.appearance", "dark"));
  qor_piece_settings::apply_startup_preferences();
  EXPECT_EQ(calls_starting("color-scheme"),
            c.applied ? std::vector<std::string>{"color-scheme 1"} : std::vector<std::string>{});
}

// The given name becomes the last part of the test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Values, ThemeOverride,
                         testing::Values(ThemeOverrideCase{"Unset", nullptr, true},
                                         ThemeOverrideCase{"Empty", "", true},
                                         ThemeOverrideCase{"Light", "light", false}),
                         [](const testing::TestParamInfo<ThemeOverrideCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(GeneralSection, ALocaleOverrideKeepsTheStoredLanguageUnapplied) {
  qor_testing::ScopedEnv env("QOR_LOCALE", "en");
  ASSERT_TRUE(qor_part_preferences::prefs_set("qor.locale", "fr"));
  qor_piece_settings::apply_startup_preferences();
  EXPECT_EQ(qor_localization::locale_signal().get_untracked(), "en");
}

// The locale is "en" before the first row is built, and that is the one System has to bring back.
// Building the row applies the stored "fr", which is position 2.
TEST_F(GeneralSection, ChoosingSystemRestoresTheLocaleOfTheFirstStartUp) {
  ASSERT_TRUE(qor_part_preferences::prefs_set("qor.locale", "fr"));
  const SettingsRow language = qor_piece_settings::language_picker_row(kLanguages);
  EXPECT_EQ(qor_localization::locale_signal().get_untracked(), "fr");
  EXPECT_EQ(choice_of(language).selection.get_untracked(), 2U);
  choice_of(language).selection.set(1);
  settle();
  EXPECT_EQ(qor_localization::locale_signal().get_untracked(), "en");
  // Changed behind the picker's back, so that the current locale and the one from start-up differ
  // when System is chosen.
  qor_localization::set_locale("de");
  choice_of(language).selection.set(0);
  settle();
  EXPECT_EQ(qor_localization::locale_signal().get_untracked(), "en") << "not the current one";
  EXPECT_FALSE(qor_part_preferences::prefs_contains("qor.locale")) << "the default is removed";
}

TEST_F(GeneralSection, ChoosingAnAppearanceWritesThePreferenceOnceAndStoresIt) {
  const SettingsRow theme = qor_piece_settings::theme_picker_row();
  const auto selection = choice_of(theme).selection;
  EXPECT_EQ(selection.get_untracked(), 2U) << "System";
  // Both counters start after the row is built, so they count only what the choices below cause.
  const auto pref_writes = count_changes(theme_pref());
  const auto selection_writes = count_changes(selection);
  // Removes what building the row may have recorded, leaving only the call made by the choice.
  clear_calls();

  // Position 1 is Dark. The selection writes the preference, which reaches the store and the
  // toolkit and comes back to the selection; that already holds 1, so it does not notify again.
  selection.set(1);
  settle();
  EXPECT_EQ(theme_pref().get_untracked(), Theme::Dark);
  EXPECT_EQ(*pref_writes, 1);
  EXPECT_EQ(*selection_writes, 1) << "the echo back to the selection writes nothing";
  EXPECT_EQ(qor_part_preferences::prefs_get("qor.appearance"), "dark");
  EXPECT_EQ(calls_starting("color-scheme"), (std::vector<std::string>{"color-scheme 1"}));

  // Back to System, the default, so the stored entry is removed and not written as a value. This
  // is the second and last write counted.
  selection.set(2);
  settle();
  EXPECT_FALSE(qor_part_preferences::prefs_contains("qor.appearance"));
  // A position past the options writes nothing.
  selection.set(7);
  settle();
  EXPECT_EQ(theme_pref().get_untracked(), Theme::System);
  EXPECT_EQ(*pref_writes, 2);

  // The preference written elsewhere moves the selection.
  theme_pref().set(Theme::Light);
  settle();
  EXPECT_EQ(selection.get_untracked(), 0U);
}

// "de" and "es" are not among the choices. At build time an unknown value falls back to position
// 0; once the picker exists, an unknown one leaves the selection at the 2 that "fr" gave it.
TEST_F(GeneralSection, AValueOutsideTheChoicesStartsAtTheFirstAndLaterLeavesTheSelection) {
  ASSERT_TRUE(qor_part_preferences::prefs_set("qor.locale", "de"));
  const SettingsRow language = qor_piece_settings::language_picker_row(kLanguages);
  const auto selection = choice_of(language).selection;
  EXPECT_EQ(selection.get_untracked(), 0U);
  language_pref().set("fr");
  settle();
  EXPECT_EQ(selection.get_untracked(), 2U);
  language_pref().set("es");
  settle();
  EXPECT_EQ(selection.get_untracked(), 2U);
}

TEST_F(GeneralSection, DescribingAPickerAgainReusesItsSelectionAndReplacesItsEffects) {
  const std::array<Language, 1> german{{{"de", "Deutsch"}}};
  const SettingsRow first = qor_piece_settings::language_picker_row(kLanguages);
  const SettingsRow second = qor_piece_settings::language_picker_row(kLanguages);
  // Taken after the second description, which has already replaced the first, so it is the steady
  // count that a further replacement must not raise.
  const std::size_t live = qor_reactive::runtime_info().live_nodes;
  const SettingsRow third = qor_piece_settings::language_picker_row(german);
  EXPECT_EQ(qor_reactive::runtime_info().live_nodes, live) << "nothing accumulates";
  const auto selection = choice_of(third).selection;
  EXPECT_EQ(choice_of(first).selection, selection);
  EXPECT_EQ(choice_of(second).selection, selection);
  // One subscriber means the effects of the first two descriptions no longer follow the shared
  // selection.
  EXPECT_EQ(qor_reactive::node_info(selection.key)->subscriber_count, 1U);

  // Only the latest description's options are written: "de", never "en".
  const auto pref_writes = count_changes(language_pref());
  // Position 1 is "de" in the latest list but "en" in the earlier ones, so an effect left over
  // from those would show up as a wrong value or a second write.
  selection.set(1);
  settle();
  EXPECT_EQ(language_pref().get_untracked(), "de");
  EXPECT_EQ(*pref_writes, 1);
  EXPECT_EQ(qor_part_preferences::prefs_get("qor.locale"), "de");

  // The appearance picker keeps a selection of its own.
  EXPECT_NE(choice_of(qor_piece_settings::theme_picker_row()).selection, selection);
}

}  // namespace
}  // namespace qor_piece_settings_test::general_section_test
