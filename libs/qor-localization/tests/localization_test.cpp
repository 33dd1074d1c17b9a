// The thread's locale, negotiation at start-up and the fallback chain of a key.

#include "qor_localization/localization.hpp"

#include <gtest/gtest.h>

#include "qor/thread_slot.hpp"
#include "qor_localization/locale_tags.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_testing/scoped_env.hpp"

namespace qor_localization::localization_test {
namespace {

// Starts localization under different requests and preferences, then looks keys up with tr for the
// current locale or localize_key for a given one. A key is sought in the application's catalogues
// and in the core's, while a named catalogue stands apart and is reached through its object or a
// "name::key" prefix. The locale and the list of preferred languages belong to the thread, so the
// fixture resets them around each test. Preferences have to be added before start_localization,
// which negotiates with them.
const CatalogPair kAppPairs[] = {
    {"en", "welcome = Welcome to Qor\ngreet = Hello, {$name}!\nqor_ok = Fine\n"},
    {"fr", "welcome = Bienvenue dans Qor\ngreet = Bonjour, {$name} !\n"},
};

class Localization : public ::testing::Test {
 protected:
  void SetUp() override { qor::reset_thread_state_for_tests(); }
  void TearDown() override { qor::reset_thread_state_for_tests(); }

  // Clears QOR_LOCALE so that the machine's own setting cannot choose the locale. A test that
  // needs a value sets it with a local object, which is destroyed before this member.
  qor_testing::ScopedEnv no_locale_{"QOR_LOCALE", std::nullopt};
};

// Nothing is started here: the core texts answer without application catalogues. The number
// follows the locale too, so 1.5 is shown as 1,5 in French.
TEST_F(Localization, AboutAppIsolatesTheApplicationName) {
  EXPECT_EQ(localize_key("en", "qor_about_app", {{"app", std::string("Qor Notes")}}),
            "About \u2068Qor Notes\u2069");
  EXPECT_EQ(localize_key("fr", "qor_about_version", {{"version", 1.5}}), "Version \u20681,5\u2069");
}

TEST_F(Localization, RequestedLocaleThenNegotiated) {
  qor_testing::ScopedEnv env("QOR_LOCALE", "fr_FR");
  // The requested locale is readable, already normalized, before localization starts. It then wins
  // with its region, although the application has plain "fr".
  EXPECT_EQ(locale_signal().get_untracked(), "fr-FR");
  EXPECT_EQ(start_localization("en", kAppPairs), "fr-FR");
  EXPECT_EQ(tr("welcome"), "Bienvenue dans Qor");
  EXPECT_EQ(tr("qor_cancel"), "Annuler");  // core key through the language step
}

TEST_F(Localization, UnknownRequestedLocaleFallsBackToTheSource) {
  qor_testing::ScopedEnv env("QOR_LOCALE", "xx");
  EXPECT_EQ(locale_signal().get_untracked(), "xx");
  EXPECT_EQ(start_localization("en", kAppPairs), "en");
}

TEST_F(Localization, PreferredLocalesAreNegotiated) {
  struct Case {
    std::vector<std::string> preferred;
    const char* expected;
  };
  const Case cases[] = {
      {{"de", "fr"}, "fr"}, {{"de"}, "en"}, {{"de", "en-XA"}, "en-XA"}, {{}, "en"}};
  for (const Case& c : cases) {
    // Preferred locales add up over calls, so without this reset the "fr" of the first row would
    // still be there in the second and win over "en".
    qor::reset_thread_state_for_tests();
    add_system_locales(c.preferred);
    EXPECT_EQ(start_localization("en", kAppPairs), c.expected);
  }
}

TEST_F(Localization, SystemListFeedsNegotiation) {
  qor_testing::ScopedEnv language("LANGUAGE", "fr:de");
  qor_testing::ScopedEnv lang("LANG", "en_US.UTF-8");
  qor_testing::ScopedEnv all("LC_ALL", std::nullopt);
  qor_testing::ScopedEnv messages("LC_MESSAGES", std::nullopt);
  add_system_locales(system_locale_list());
  // A second call appends to the list and skips what it already holds: "de" keeps its place and
  // "it" goes to the end.
  add_system_locales(std::vector<std::string>{"de", "it"});
  EXPECT_EQ(preferred_locales(), (std::vector<std::string>{"fr", "de", "en-US", "it"}));
  EXPECT_EQ(start_localization("en", kAppPairs), "fr");
}

TEST_F(Localization, EnglishStaysWhenOnlyTheCoreHasTheLanguage) {
  // The core does have German, but negotiation looks at the application's languages as long as it
  // has some. This keeps the window from mixing German core texts with English application texts.
  add_system_locales(std::vector<std::string>{"de"});
  EXPECT_EQ(start_localization("en", kAppPairs), "en");
  EXPECT_EQ(tr("qor_cancel"), "Cancel");
}

// The order is application in the locale, application in its source language, core in the locale,
// core English. For "de", greet stops at the second step, while qor_cancel, which the application
// lacks, goes on to the third.
TEST_F(Localization, FallbackChain) {
  start_localization("en", kAppPairs);
  TextArgs name = {{"name", std::string("Ada")}};
  EXPECT_EQ(localize_key("fr", "greet", name), "Bonjour, \u2068Ada\u2069 !");
  EXPECT_EQ(localize_key("de", "greet", name), "Hello, \u2068Ada\u2069!");  // source language
  EXPECT_EQ(localize_key("de", "qor_ok", {}), "Fine");  // the application overrides the core
  EXPECT_EQ(localize_key("de", "qor_cancel", {}), "Abbrechen");
  EXPECT_EQ(localize_key("xx", "qor_cancel", {}), "Cancel");  // core English
  EXPECT_EQ(localize_key("zh-Hant", "qor_cancel", {}), "取消");
  EXPECT_EQ(localize_key("fr", "nope", {}), "⟨nope⟩");
  // A key that looks like a catalogue prefix but leads nowhere is shown whole, with all its parts.
  EXPECT_EQ(localize_key("fr", "a::b::c", {}), "⟨a::b::c⟩");
}

TEST_F(Localization, EmptyApplicationCatalogsNegotiateAgainstTheCore) {
  add_system_locales(std::vector<std::string>{"ja_JP"});
  EXPECT_EQ(start_localization("en", {}), "ja-JP");
  EXPECT_EQ(tr("qor_cancel"), "キャンセル");
  EXPECT_EQ(tr("welcome"), "⟨welcome⟩");
}

TEST_F(Localization, PseudoLocale) {
  qor_testing::ScopedEnv env("QOR_LOCALE", "en-XA");
  EXPECT_EQ(start_localization("en", kAppPairs), "en-XA");
  EXPECT_EQ(tr("welcome"), "Wélcómé tó Qór ・ロング");
  // The argument is accented as well, since the change is made to the finished text; the marks
  // around it stay.
  EXPECT_EQ(localize_key("en-XA", "greet", {{"name", std::string("Ivy")}}),
            "Hélló, \u2068Ívý\u2069! ・ロング");
  // The text for a missing key is left unaccented, so the key can still be read and searched for.
  EXPECT_EQ(tr("nope"), "⟨nope⟩");
  const std::string base = localize_key("en", "qor_select_all", {});
  EXPECT_EQ(tr("qor_select_all"), pseudo_localize(base));
}

// A colon is not allowed in an FTL identifier, so scoped::key is a broken entry, and title beside
// it has to work all the same.
const CatalogPair kWidgetPairs[] = {{"en", "title = Widget\nscoped::key = x\n"},
                                    {"fr", "title = Gadget\n"}};
// The three share their texts and differ in what is tested: the second repeats the name of the
// first, and the third falls back to French instead of English.
const Catalog kWidgets{"widgets", "en", kWidgetPairs};
const Catalog kWidgetsAgain{"widgets", "en", kWidgetPairs};
const Catalog kOther{"other", "fr", kWidgetPairs};

// The order of the calls matters: a catalogue becomes reachable by its name once localize_text has
// used it, so the first check must come before any such use.
TEST_F(Localization, NamedCatalogs) {
  EXPECT_EQ(localize_key("fr", "widgets::title", {}), "⟨widgets::title⟩");  // not registered yet
  EXPECT_EQ(localize_text(kWidgets, "fr", "title", {}), "Gadget");
  EXPECT_EQ(localize_text(kWidgets, "de", "title", {}), "Widget");  // the catalog's own fallback
  EXPECT_EQ(localize_text(kWidgets, "fr", "nope", {}), "⟨widgets::nope⟩");
  // A named catalogue does not fall back to the core, which does have this key.
  EXPECT_EQ(localize_text(kWidgets, "fr", "qor_cancel", {}), "⟨widgets::qor_cancel⟩");
  EXPECT_EQ(localize_key("fr", "widgets::title", {}), "Gadget");
  EXPECT_EQ(localize_text(kOther, "de", "title", {}), "Gadget");
  EXPECT_EQ(localize_text(kWidgets, "en-XA", "title", {}), "Wídgét ・ロング");
  // The call is made for its effect and its text is ignored: it registers a second catalogue
  // called "widgets", after which the prefix no longer points to a single one and finds nothing.
  localize_text(kWidgetsAgain, "fr", "title", {});
  EXPECT_EQ(localize_key("fr", "widgets::title", {}), "⟨widgets::title⟩");  // two share the name
}

TEST_F(Localization, TextsFollowTheLocaleAndArgumentSignals) {
  start_localization("en", kAppPairs);
  auto name = qor_reactive::Signal<std::string>::create("Ada");
  auto shown = std::make_shared<std::string>();
  // The effect runs once when it is created, so the first text is there without a drain. It reads
  // the locale with get, which subscribes it, and hands over the name as a signal that
  // localize_key reads inside the effect, so a change to either runs it again.
  qor_reactive::Effect::create([name, shown] {
    *shown = localize_key(locale_signal().get(), "greet", {{"name", name}});
  });
  EXPECT_EQ(*shown, "Hello, \u2068Ada\u2069!");
  set_locale("fr_FR");
  // Setting a signal only schedules the effect; the new text appears once the queue is drained.
  qor_reactive::drain_effects();
  EXPECT_EQ(*shown, "Bonjour, \u2068Ada\u2069 !");
  name.set("Bea");
  qor_reactive::drain_effects();
  EXPECT_EQ(*shown, "Bonjour, \u2068Bea\u2069 !");
  EXPECT_EQ(locale_signal().get_untracked(), "fr-FR");
}

TEST_F(Localization, NumberAndIntegerSignalArguments) {
  const CatalogPair pairs[] = {
      {"en", "items = { $n ->\n  [one] one item\n *[other] {$n} items\n}\n"}};
  start_localization("en", pairs);
  // The signal itself is the argument, and each call reads its current value: 1 picks [one], while
  // 1234 picks the default and is written with a group separator.
  auto count = qor_reactive::Signal<std::int64_t>::create(1);
  EXPECT_EQ(localize_key("en", "items", {{"n", count}}), "one item");
  count.set(1234);
  EXPECT_EQ(localize_key("en", "items", {{"n", count}}), "\u20681,234\u2069 items");
  auto ratio = qor_reactive::Signal<double>::create(2.5);
  EXPECT_EQ(localize_key("en", "items", {{"n", ratio}}), "\u20682.5\u2069 items");
}

}  // namespace
}  // namespace qor_localization::localization_test
