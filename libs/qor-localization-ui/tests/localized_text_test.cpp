// Localized texts, label sources and the framework's text keys.

#include "qor_localization_ui/localized_text.hpp"

#include <gtest/gtest.h>

#include "qor/thread_slot.hpp"
#include "qor_localization/locale_tags.hpp"
#include "qor_localization/localization.hpp"
#include "qor_localization_ui/text_keys.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_testing/scoped_env.hpp"

namespace qor_localization_ui::localized_text_test {
namespace {

using qor_localization::CatalogPair;

// Resets the thread's state on both sides of a test, so a locale set in one does not carry into
// the next. QOR_LOCALE is held without a value meanwhile, so the environment cannot choose the
// locale and the English expectations stand.
class LocalizedTextTest : public ::testing::Test {
 protected:
  void SetUp() override { qor::reset_thread_state_for_tests(); }
  void TearDown() override { qor::reset_thread_state_for_tests(); }
  qor_testing::ScopedEnv no_locale_{"QOR_LOCALE", std::nullopt};
};

TEST(TextKeys, EveryKeyInAllSevenCatalogsWithTheSamePlaceables) {
  const auto pairs = qor_localization::core_catalog_pairs();
  ASSERT_EQ(pairs.size(), 7u);
  const qor_localization::BundleMap core = qor_localization::build_bundles(pairs);
  // Marker values that no translation would contain by chance: finding one in the output shows
  // that the message uses that argument.
  const auto args = qor_localization::make_format_args({{"app", std::string("@APP@")},
                                                        {"version", std::string("@VERSION@")},
                                                        {"build", std::string("@BUILD@")}});
  EXPECT_EQ(res::str::kAllTextKeys.size(), 81u);
  for (std::string_view key : res::str::kAllTextKeys) {
    const std::string english = *qor_localization::lookup_in_bundles(core, "en", key, args);
    for (const CatalogPair& pair : pairs) {
      const std::optional<std::string> text =
          qor_localization::lookup_in_bundles(core, pair.tag, key, args);
      ASSERT_TRUE(text.has_value()) << pair.tag << " lacks " << key;
      // A brace left in the output would mean a placeable was not resolved.
      EXPECT_EQ(text->find('{'), std::string::npos) << pair.tag << " " << key;
      for (std::string_view marker : {"@APP@", "@VERSION@", "@BUILD@"}) {
        // Compares presence only, so a translation may move a placeable within the sentence but
        // may neither drop one the English has nor add another.
        EXPECT_EQ(text->find(marker) != std::string::npos,
                  english.find(marker) != std::string::npos)
            << pair.tag << " " << key << " " << marker;
      }
    }
  }
  // Nothing else: every catalog defines exactly the English keys.
  for (const CatalogPair& pair : pairs) {
    std::size_t defined = 0;
    // Counts keys that directly follow a line break. The ++at steps past the match just found;
    // without it find would return the same position forever. Since every listed key was already
    // found above, an equal count leaves no room for extra ones.
    for (std::size_t at = 0; (at = pair.ftl.find("\nqor_", at)) != std::string_view::npos; ++at)
      ++defined;
    EXPECT_EQ(defined, res::str::kAllTextKeys.size()) << pair.tag;
  }
}

TEST_F(LocalizedTextTest, AccessorsNameTheirKeys) {
  EXPECT_EQ(res::str::qor_settings_theme().key, "qor_settings_theme");
  EXPECT_TRUE(res::str::qor_theme_dark().args.empty());
  EXPECT_EQ(res::str::qor_theme_dark().catalog, nullptr);
  EXPECT_EQ(localize(res::str::qor_settings_theme()), "Appearance");
  EXPECT_EQ(localize(text_key("nope")), "⟨nope⟩");
}

TEST_F(LocalizedTextTest, LabelFollowsTheLocaleWithoutARebuild) {
  const LabelSource label = label_from_text(res::str::qor_about_app().arg("app", "Qor Notes"));
  // Shared, because the effect keeps its own copy of the pointer and writes through it on later
  // runs.
  auto shown = std::make_shared<std::string>();
  qor_reactive::Effect::create([label, shown] { *shown = (*label)(); });
  // The effect has already run once at creation, before any drain. The two escapes are the Unicode
  // isolation marks that the formatter puts around an argument.
  EXPECT_EQ(*shown, "About \u2068Qor Notes\u2069");
  qor_localization::set_locale("de");
  qor_reactive::drain_effects();
  EXPECT_EQ(*shown, "Über \u2068Qor Notes\u2069");
  qor_localization::set_locale("en-XA");
  qor_reactive::drain_effects();
  // This pseudo-locale accents the vowels of the argument as well as those of the message and adds
  // a suffix, while the isolation marks stay in place.
  EXPECT_EQ(*shown, "Ábóút \u2068Qór Nótés\u2069 ・ロング");
}

TEST_F(LocalizedTextTest, SignalArgumentsAndRepeatedNames) {
  auto version = qor_reactive::Signal<std::string>::create("1.0");
  const LabelSource label = label_from_text(res::str::qor_about_version().arg("version", version));
  auto shown = std::make_shared<std::string>();
  qor_reactive::Effect::create([label, shown] { *shown = (*label)(); });
  EXPECT_EQ(qor_localization::strip_isolation_marks(*shown), "Version 1.0");
  // The text holds the signal, not its value at the time of the arg call, so the effect reruns and
  // formats the new version.
  version.set("2.0");
  qor_reactive::drain_effects();
  EXPECT_EQ(qor_localization::strip_isolation_marks(*shown), "Version 2.0");

  // Both entries stay in args, which is why the size is 2; the later one wins only when the text
  // is formatted.
  const LocalizedText twice = text_key("qor_quit_app").arg("app", "First").arg("app", "Second");
  EXPECT_EQ(twice.args.size(), 2u);
  EXPECT_EQ(localize(twice), "Quit \u2068Second\u2069");
  // The integer takes the double overload and still prints as 42, without decimals.
  EXPECT_EQ(localize(text_key("qor_about_build").arg("build", 42)), "Build \u206842\u2069");
}

// Defines one key the reader refuses and one that shares its name with a framework key, to show
// which source answers.
const CatalogPair kPanelPairs[] = {{"en", "ns::title = Scoped\nqor_cancel = Panel cancel\n"}};
const qor_localization::Catalog kPanel{"panel", "en", kPanelPairs};

TEST_F(LocalizedTextTest, CatalogTextsUseThatCatalogAlone) {
  LocalizedText scoped = text_key("ns::title");
  scoped.catalog = &kPanel;
  // "::" inside the key means nothing here; the reader rejects it as a message name, so the
  // catalog answers its missing text, and neither the application nor the core is asked.
  EXPECT_EQ(localize(scoped), "⟨panel::ns::title⟩");
  LocalizedText cancel = text_key("qor_cancel");
  cancel.catalog = &kPanel;
  EXPECT_EQ(localize(cancel), "Panel cancel");
  LocalizedText missing = text_key("qor_ok");
  missing.catalog = &kPanel;
  // The answer puts the catalog's name before the key, unlike the plain ⟨nope⟩ of a text without a
  // catalog.
  EXPECT_EQ(localize(missing), "⟨panel::qor_ok⟩");
}

}  // namespace
}  // namespace qor_localization_ui::localized_text_test
