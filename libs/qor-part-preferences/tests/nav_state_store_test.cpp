#include "qor_part_preferences/nav_state_store.hpp"

#include <gtest/gtest.h>

#include "prefs_fixture.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/nav_state_store.hpp"

namespace qor_part_preferences {
namespace {

class NavStateInPrefs : public testing::PrefsTest {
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

}  // namespace
}  // namespace qor_part_preferences
