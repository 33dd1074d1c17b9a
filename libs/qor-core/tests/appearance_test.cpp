// Appearance values: text direction of locale tags, the reduce-motion override, dark mode and
// the search node of the active window.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "qor_core/appearance.hpp"
#include "qor_core/toolbar_model.hpp"
#include "tree_test_support.hpp"

namespace {

TEST(Appearance, RightToLeftLanguagesByTheirTag) {
  const struct {
    std::string_view tag;
    bool rtl;
  } cases[] = {{"ar_EG", true}, {"he-IL", true},  {"FA", true}, {"ur", true},
               {"arab", false}, {"en_US", false}, {"", false},  {"-ar", false}};
  for (const auto& c : cases) EXPECT_EQ(qor_core::is_rtl_language(c.tag), c.rtl) << c.tag;
}

TEST(Appearance, OnlyExactlyOneForcesReducedMotion) {
  const struct {
    std::optional<std::string_view> test_fast, reduce;
    bool forced;
  } cases[] = {{std::nullopt, "1", true}, {std::nullopt, "yes", false},
               {"1", std::nullopt, true}, {std::nullopt, std::nullopt, false},
               {"0", "true", false},      {"1 ", std::nullopt, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(qor_core::reduce_motion_forced(c.test_fast, c.reduce), c.forced)
        << c.test_fast.value_or("-") << " " << c.reduce.value_or("-");
  }
}

class AppearanceOnTree : public qor_core_test::TreeFixture {};

TEST_F(AppearanceOnTree, DarkModeFollowsTheTreesAnswer) {
  EXPECT_FALSE(qor_core::is_dark_mode());
  script().dark = true;
  qor_core::refresh_dark_mode();
  EXPECT_TRUE(qor_core::is_dark_mode());
  script().reduced_motion = true;
  qor_core::refresh_reduce_motion();
  EXPECT_TRUE(qor_core::reduce_motion());
}

TEST_F(AppearanceOnTree, ASearchNodeBelongsToOneWindow) {
  const qor_core::NodeId search = native("qor.text_field");
  const qor_core::NodeId other_window = plain();
  qor_core::register_search_node(search);
  EXPECT_EQ(qor_core::window_entry_for_current(), search);
  qor_core::push_window_scope(other_window, other_window, nullptr, 0);
  qor_core::register_search_node(search);
  qor_core::pop_window_scope();
  EXPECT_EQ(qor_core::window_entry_for_current(), std::nullopt) << "moved to the other window";
  qor_core::unregister_search_node(search);
  EXPECT_TRUE(qor_core::tree_state().appearance.borrow()->search_nodes.empty());
}

}  // namespace
