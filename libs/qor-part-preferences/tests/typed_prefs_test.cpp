/*
 * Checks how a typed preference, held as a reactive signal, and the text store behind it keep in
 * step. Asking for a preference reads its stored text into a signal; setting the signal reaches
 * the store only when `drain_effects` runs the pending effects. A save the store refuses is logged
 * and its key listed in `failed_pref_keys`. The signals belong to the thread and outlive a single
 * call, so a test that wants a fresh start resets the thread state first.
 */
#include "qor_part_preferences/typed_prefs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prefs_fixture.hpp"
#include "qor/log.hpp"
#include "qor/thread_slot.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_testing/capture_log.hpp"

namespace qor_part_preferences::typed_prefs_test {
namespace {

using qor_core::Theme;

// The default decides what a save does: here `false` is written as text and `true` removes the
// key, while for `a.flag` it is `true` that gets written.
constexpr TypedPref<bool> kShowDone{"app.show_done", [] { return true; }, ""};
constexpr TypedPref<bool> kOtherFlag{"a.flag", [] { return false; }, ""};

// The whole log line, level and target included. A refused removal is expected to give the same
// text as a refused write.
constexpr std::string_view kRefused =
    "WARN  qor_part_preferences::typed: qor-part-preferences: the store refused to write "
    "`app.show_done`; the value will not survive a relaunch";

class TypedPrefs : public test_support::PrefsTest {
 protected:
  // Reset on both sides, so that no signal or failed key passes between tests on the same thread.
  // The destructor's reset runs before the base class takes down its environment and directory.
  TypedPrefs() { qor::reset_thread_state_for_tests(); }
  ~TypedPrefs() override { qor::reset_thread_state_for_tests(); }

  // Makes every write of the store fail: its directory would have to be made below a file.
  void break_store() {
    write_bytes(temp_.path() / "plain", "a file");
    env_.set("QOR_PREFS_DIR", (temp_.path() / "plain" / "prefs").native());
  }
  // Signals made before the switch save here again without a reset.
  void mend_store() { env_.set("QOR_PREFS_DIR", prefs_dir().native()); }
};

TEST_F(TypedPrefs, ReadsStoredTextsExactly) {
  struct ThemeCase {
    std::optional<std::string> stored;
    Theme expected;
  };
  // The match is exact: a capital or a leading space makes the text unknown, which gives the
  // default, `System`.
  const std::vector<ThemeCase> themes = {{std::nullopt, Theme::System}, {"dark", Theme::Dark},
                                         {"light", Theme::Light},       {"Dark", Theme::System},
                                         {" dark", Theme::System},      {"system", Theme::System}};
  for (const ThemeCase& c : themes) {
    SCOPED_TRACE(c.stored.value_or("(none)"));
    // Without this the signal of the previous case would come back with its old value, and the new
    // text would not be read.
    qor::reset_thread_state_for_tests();
    if (c.stored)
      ASSERT_TRUE(prefs_set("qor.appearance", *c.stored));
    else
      prefs_remove("qor.appearance");
    EXPECT_EQ(typed_pref_theme(kAppearancePref).get_untracked(), c.expected);
  }

  struct BoolCase {
    std::string stored;
    bool expected;
  };
  // Only "0" and "false" turn the flag off; "False" differs in case and leaves it on.
  const std::vector<BoolCase> flags = {{"1", true},      {"true", true}, {"0", false},
                                       {"false", false}, {"yes", true},  {"False", true}};
  for (const BoolCase& c : flags) {
    SCOPED_TRACE(c.stored);
    qor::reset_thread_state_for_tests();
    ASSERT_TRUE(prefs_set("app.show_done", c.stored));
    EXPECT_EQ(typed_pref_bool(kShowDone).get_untracked(), c.expected);
  }
}

TEST_F(TypedPrefs, AnOverrideVariableStartsAtTheDefaultWithoutReadingTheStore) {
  ASSERT_TRUE(prefs_set("qor.locale", "de"));
  env_.set("QOR_LOCALE", "fr");
  // The signal holds the default, neither the stored "de" nor the variable's "fr".
  EXPECT_EQ(typed_pref_locale(kLanguagePref).get_untracked(), "");
  EXPECT_EQ(prefs_get("qor.locale"), "de");

  qor::reset_thread_state_for_tests();
  // An empty variable counts as no override, so the stored text is read again.
  env_.set("QOR_LOCALE", "");
  EXPECT_EQ(typed_pref_locale(kLanguagePref).get_untracked(), "de");

  // Overridden, a later change is saved as usual.
  qor::reset_thread_state_for_tests();
  ASSERT_TRUE(prefs_set("qor.appearance", "light"));
  env_.set("QOR_THEME", "dark");
  auto theme = typed_pref_theme(kAppearancePref);
  // The signal holds the default while "light" is stored. Were the effect's first run to save, it
  // would remove the key here.
  qor_reactive::drain_effects();
  EXPECT_EQ(theme.get_untracked(), Theme::System);
  EXPECT_EQ(prefs_get("qor.appearance"), "light");
  // Equal to the value already held, yet it counts as a change: the default is saved by removing
  // "light".
  theme.set(Theme::System);
  qor_reactive::drain_effects();
  EXPECT_EQ(prefs_get("qor.appearance"), std::nullopt);
}

TEST_F(TypedPrefs, SavesEveryWriteAndRemovesTheKeyForTheDefault) {
  auto theme = typed_pref_theme(kAppearancePref);
  qor_reactive::drain_effects();
  EXPECT_FALSE(std::filesystem::exists(store()));  // the first run writes nothing

  theme.set(Theme::Dark);
  qor_reactive::drain_effects();
  EXPECT_EQ(read_bytes(store()), "qor.appearance=dark\n");

  // An equal write is saved again, with no comparison against what the store holds.
  write_bytes(store(), "");
  theme.set(Theme::Dark);
  qor_reactive::drain_effects();
  EXPECT_EQ(read_bytes(store()), "qor.appearance=dark\n");

  // Removing the last key leaves an empty file, not a missing one.
  theme.set(Theme::System);
  qor_reactive::drain_effects();
  EXPECT_EQ(read_bytes(store()), "");

  auto language = typed_pref_locale(kLanguagePref);
  auto flag = typed_pref_bool(kShowDone);
  language.set("fr_CA");
  flag.set(false);
  qor_reactive::drain_effects();
  // Lines are expected in key order, not in the order of the `set` calls.
  EXPECT_EQ(read_bytes(store()), "app.show_done=false\nqor.locale=fr_CA\n");
}

TEST_F(TypedPrefs, KeepsOneSignalPerKeyAndValueType) {
  ASSERT_TRUE(prefs_set("app.show_done", "false"));
  auto first = typed_pref_bool(kShowDone);
  // Changes the store behind the signal's back; `first` keeps `false`.
  ASSERT_TRUE(prefs_set("app.show_done", "true"));
  auto second = typed_pref_bool(kShowDone);
  EXPECT_EQ(first, second);
  EXPECT_FALSE(second.get_untracked());  // the store was not read again

  // The same key asked with another type gets a signal of its own; both keep saving.
  constexpr TypedPref<std::string> kAsText{"app.show_done", [] { return std::string(); }, ""};
  auto text = typed_pref_locale(kAsText);
  EXPECT_EQ(text.get_untracked(), "true");
  // Once the key was asked for as text, asking for the bool again gives a new signal, not `first`.
  // The old one still saves, as the next lines show.
  EXPECT_NE(typed_pref_bool(kShowDone), first);
  first.set(false);
  qor_reactive::drain_effects();
  EXPECT_EQ(prefs_get("app.show_done"), "false");
  text.set("kept");
  qor_reactive::drain_effects();
  EXPECT_EQ(prefs_get("app.show_done"), "kept");
}

TEST_F(TypedPrefs, AReportedFailureWarnsEachTimeAndListsTheKeyOnce) {
  auto show_done = typed_pref_bool(kShowDone);
  auto other = typed_pref_bool(kOtherFlag);
  auto keys = failed_pref_keys();
  int key_list_runs = 0;
  // Reading with `get` subscribes the effect to the list, so the counter shows when the list
  // really changes.
  qor_reactive::Effect::create([&] {
    keys.get();
    ++key_list_runs;
  });

  break_store();
  qor_testing::CaptureLog log;
  show_done.set(false);
  qor_reactive::drain_effects();
  show_done.set(true);  // the default: a removal the store cannot make either
  qor_reactive::drain_effects();
  other.set(true);
  qor_reactive::drain_effects();
  EXPECT_EQ(log.count(qor::Level::Warn, "qor_part_preferences::typed"), 3u);
  EXPECT_TRUE(log.contains(kRefused));
  // Three failures, two keys: the second failure of `app.show_done` warns but leaves the list
  // alone. The keys are in sorted order, though `a.flag` failed last.
  EXPECT_EQ(keys.get_untracked(), (std::vector<std::string>{"a.flag", "app.show_done"}));
  EXPECT_EQ(key_list_runs, 3);             // the first run and one per change of the list
  EXPECT_TRUE(show_done.get_untracked());  // the value stays in effect

  mend_store();
  log.clear();
  show_done.set(false);
  qor_reactive::drain_effects();
  // A successful save clears its own key only; `a.flag` stays listed until it is saved itself.
  EXPECT_EQ(keys.get_untracked(), std::vector<std::string>{"a.flag"});
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  EXPECT_EQ(prefs_get("app.show_done"), "false");
  EXPECT_EQ(key_list_runs, 4);
}

TEST_F(TypedPrefs, ResettingAKeyOfAStoreThatCannotBeReadIsAFailure) {
  std::filesystem::create_directories(prefs_dir());
  // A link to itself cannot be resolved, so opening it fails with an error other than "no such
  // file", which would count as an empty store.
  std::filesystem::create_symlink(store(), store());  // every read fails
  qor_testing::CaptureLog log;
  reset_pref("app.show_done");
  EXPECT_EQ(failed_pref_keys().get_untracked(), std::vector<std::string>{"app.show_done"});
  EXPECT_TRUE(log.contains(kRefused));

  // Removes the link itself, leaving no store file at all.
  std::filesystem::remove(store());
  reset_pref("app.show_done");  // nothing stored: already reset
  EXPECT_EQ(failed_pref_keys().get_untracked(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qor_part_preferences::typed_prefs_test
