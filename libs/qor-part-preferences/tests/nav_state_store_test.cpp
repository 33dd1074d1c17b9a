#include "qor_part_preferences/nav_state_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "prefs_fixture.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/nav_state_store.hpp"
#include "qor_part_preferences/prefs_file.hpp"

namespace qor_part_preferences::nav_state_store_test {
namespace {

class NavStateInPrefs : public test_support::PrefsTest {
 protected:
  NavStateInPrefs() { qor::reset_thread_state_for_tests(); }
  ~NavStateInPrefs() override { qor::reset_thread_state_for_tests(); }
};

TEST_F(NavStateInPrefs, KeepsEachNameUnderItsOwnKey) {
  EXPECT_FALSE(qor_core::has_nav_state_store());
  EXPECT_EQ(qor_core::nav_state_load("app.section"), std::nullopt);
  install_nav_state_store();
  ASSERT_TRUE(qor_core::has_nav_state_store());

  EXPECT_EQ(qor_core::nav_state_load("app.section"), std::nullopt);
  qor_core::nav_state_save("app.section", "items");
  EXPECT_EQ(read_bytes(store()), "qor.nav.app.section=items\n");
  EXPECT_EQ(qor_core::nav_state_load("app.section"), "items");
  qor_core::nav_state_save("app.section", "settings");
  EXPECT_EQ(PrefsNavStateStore().get("app.section"), "settings");
}

// Saving the text already stored leaves the file as it is (the same file, not a rewrite of it);
// another text replaces it.
TEST_F(NavStateInPrefs, SavingTheStoredTextAgainLeavesTheFileAlone) {
  install_nav_state_store();
  qor_core::nav_state_save("app.section", "items");
  const auto inode = [&] {
    struct stat info {};
    EXPECT_EQ(::stat(store().c_str(), &info), 0);
    return info.st_ino;
  };
  const ino_t first = inode();
  qor_core::nav_state_save("app.section", "items");
  EXPECT_EQ(inode(), first);
  EXPECT_EQ(read_bytes(store()), "qor.nav.app.section=items\n");

  // A new text is appended to the file, not written with the whole store.
  qor_core::nav_state_save("app.section", "welcome");
  EXPECT_EQ(inode(), first);
  EXPECT_EQ(read_bytes(store()),
            "qor.nav.app.section=items\n#appended\nqor.nav.app.section=welcome\n");
  // An empty text is a text of its own, not the absence of one.
  qor_core::nav_state_save("app.section", "");
  EXPECT_EQ(read_bytes(store()),
            "qor.nav.app.section=items\n#appended\nqor.nav.app.section=welcome\n"
            "qor.nav.app.section=\n");
  EXPECT_EQ(qor_part_preferences::prefs_get("qor.nav.app.section"), "");
}

// A store given a writer hands it each changed text under the full key and answers what it
// handed over before the preference store holds it; the same text again is not handed over.
TEST_F(NavStateInPrefs, AWriterTakesEachChangeAndItsTextIsAnsweredAtOnce) {
  std::vector<std::pair<std::string, std::string>> handed;
  PrefsNavStateStore nav(qor::share_fn<void(std::string, std::string)>(
      [&](std::string key, std::string text) { handed.emplace_back(key, text); }));
  nav.set("app.section", "items");
  nav.set("app.section", "items");
  EXPECT_EQ(nav.get("app.section"), "items");
  nav.set("app.section", "welcome");
  EXPECT_EQ(nav.get("app.section"), "welcome");
  EXPECT_EQ(handed, (std::vector<std::pair<std::string, std::string>>{
                        {"qor.nav.app.section", "items"}, {"qor.nav.app.section", "welcome"}}));
  EXPECT_FALSE(std::filesystem::exists(store()));
}

}  // namespace
}  // namespace qor_part_preferences::nav_state_store_test
