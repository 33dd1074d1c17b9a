// Locale tags, the system's languages, negotiation, bundle choice and the pseudo-locale.

#include <gtest/gtest.h>

#include "qor_localization/locale_tags.hpp"
#include "qor_testing/scoped_env.hpp"

namespace qor_localization::locale_tags_test {
namespace {

// Checks how language tags are collected from the environment, normalized, negotiated against a
// set of bundles and finally matched to one bundle. The maps built here give each bundle a single
// message holding its own tag, so the text that who returns names the bundle that answered.
// Negotiation and bundle choice are tested apart: the first returns the wanted tag or nullopt, the
// second picks a bundle for a tag already chosen.
BundleMap bundles_for(std::initializer_list<std::string_view> tags) {
  std::vector<std::string> texts;
  for (std::string_view tag : tags) texts.push_back("who = " + std::string(tag));
  // The pairs are made in a second pass, once texts has stopped growing, because a further
  // push_back could move the strings a pair refers to.
  std::vector<CatalogPair> pairs;
  std::size_t i = 0;
  for (std::string_view tag : tags) pairs.push_back({tag, texts[i++]});
  return build_bundles(pairs);
}

// "none" stands for no bundle found; no map here uses it as a tag.
std::string who(const BundleMap& map, std::string_view tag) {
  return lookup_in_bundles(map, tag, "who", {}).value_or("none");
}

TEST(LocaleTags, SystemLocaleList) {
  struct Case {
    std::optional<std::string_view> language, lc_all, lc_messages, lang;
    std::vector<std::string> expected;
  };
  // LANGUAGE is a colon-separated list and comes first, with its empty pieces skipped. The
  // encoding after the dot is cut, but a modifier such as @latin stays. C and POSIX name no
  // language; the comparison is exact, so a small "c" is kept as a tag.
  const Case cases[] = {
      {"fr:de", std::nullopt, std::nullopt, "en_US.UTF-8", {"fr", "de", "en-US"}},
      {std::nullopt, std::nullopt, std::nullopt, "C.UTF-8", {}},
      {std::nullopt, std::nullopt, std::nullopt, "POSIX", {}},
      {std::nullopt, "de_DE.UTF-8", std::nullopt, "de_DE.UTF-8", {"de-DE"}},
      {"::fr_CA:", std::nullopt, "sr_RS@latin", std::nullopt, {"fr-CA", "sr-RS@latin"}},
      {".UTF-8", std::nullopt, std::nullopt, "c", {"c"}},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // All four variables are set or cleared in every row, so the values of the machine running the
    // test cannot reach the result.
    qor_testing::ScopedEnv a("LANGUAGE", c.language);
    qor_testing::ScopedEnv b("LC_ALL", c.lc_all);
    qor_testing::ScopedEnv d("LC_MESSAGES", c.lc_messages);
    qor_testing::ScopedEnv e("LANG", c.lang);
    EXPECT_EQ(system_locale_list(), c.expected)
        << c.language.value_or("-") << " " << c.lang.value_or("-");
  }
}

// The byte 0xFF cannot occur in UTF-8. The whole variable is ignored, so not even its readable
// start "fr" is used.
TEST(LocaleTags, InvalidUnicodeCountsAsUnset) {
  qor_testing::ScopedEnv a("LANGUAGE", std::string_view("fr\xff"));
  qor_testing::ScopedEnv b("LANG", "de");
  qor_testing::ScopedEnv c("LC_ALL", std::nullopt);
  qor_testing::ScopedEnv d("LC_MESSAGES", std::nullopt);
  EXPECT_EQ(system_locale_list(), std::vector<std::string>{"de"});
}

TEST(LocaleTags, Negotiation) {
  const BundleMap app = bundles_for({"en", "fr", "de-CH"});
  using V = std::vector<std::string>;
  // The wanted "de" does not match the narrower "de-CH", so the next wish is tried.
  EXPECT_EQ(negotiate_locale(V{"de", "fr"}, app), "fr");
  EXPECT_EQ(negotiate_locale(V{"de"}, app), std::nullopt);
  // The result is the wanted tag in normalized form, not the key of the bundle that matched: "fr"
  // answers, "fr-FR" is returned. Extensions are kept in the same way.
  EXPECT_EQ(negotiate_locale(V{"fr_FR"}, app), "fr-FR");
  EXPECT_EQ(negotiate_locale(V{"de_CH-u-nu-latn"}, app), "de-CH-u-nu-latn");
  EXPECT_EQ(negotiate_locale(V{"xx", "en-XA", "fr"}, app), "en-XA");
  EXPECT_EQ(negotiate_locale(V{}, app), std::nullopt);
  EXPECT_EQ(negotiate_locale(V{"FR"}, app), std::nullopt);  // tags are case-sensitive
}

TEST(LocaleTags, BundleChoice) {
  const BundleMap core = bundles_for({"en", "zh", "de", "de-CH"});
  EXPECT_EQ(who(core, "zh-Hant"), "zh");
  EXPECT_EQ(who(core, "de-CH-u-nu-latn"), "de-CH");
  EXPECT_EQ(who(core, "de-AT-u-nu-latn"), "de");
  EXPECT_EQ(who(core, "fr"), "none");

  // Without a plain "zh" bundle, the script decides between the regions: Hant leads to TW, Hans
  // and SG to CN. HK finds neither.
  const BundleMap tw = bundles_for({"zh-TW", "zh-CN"});
  for (const char* tag : {"zh-Hant", "zh-Hant-TW", "zh-Hant-u-ca-roc"})
    EXPECT_EQ(who(tw, tag), "zh-TW") << tag;
  for (const char* tag : {"zh-SG", "zh-Hans", "zh-Hans-CN"})
    EXPECT_EQ(who(tw, tag), "zh-CN") << tag;
  EXPECT_EQ(who(tw, "zh-HK"), "none");
}

TEST(LocaleTags, RightToLeftLanguages) {
  for (const char* tag :
       {"ar", "AR_eg", "he-IL", "iw", "fa", "ur", "ps", "sd", "ug", "yi", "dv", "ku"}) {
    EXPECT_TRUE(is_rtl_language(tag)) << tag;
  }
  // Only the first subtag counts, and it must match in full: "ara" is too long, in "fr-AR" the AR
  // is a region, and "-ar" starts with an empty language. Case does not matter here, unlike in
  // negotiation.
  for (const char* tag : {"", "en", "ara", "-ar", "arabic", "fr-AR"})
    EXPECT_FALSE(is_rtl_language(tag)) << tag;
}

TEST(LocaleTags, PseudoLocalizationAndMarks) {
  EXPECT_EQ(pseudo_localize("Welcome to Qor"), "Wélcómé tó Qór ・ロング");
  EXPECT_EQ(accent_vowels("AEIOUY aeiouy xyz \u2068é\u2069"), "ÁÉÍÓÚÝ áéíóúý xýz \u2068é\u2069");
  // One byte for the blank and three for each of the four characters. A decomposed last character
  // would take three bytes more.
  EXPECT_EQ(std::string(" ・ロング").size(), 13u);
  EXPECT_EQ(strip_isolation_marks("About \u2068Qor Notes\u2069!"), "About Qor Notes!");
  EXPECT_EQ(missing_message_text("nope"), "⟨nope⟩");
  EXPECT_EQ(missing_catalog_text("cat", "k"), "⟨cat::k⟩");
  EXPECT_EQ(normalize_locale_tag("sr_Latn_RS"), "sr-Latn-RS");
}

}  // namespace
}  // namespace qor_localization::locale_tags_test
