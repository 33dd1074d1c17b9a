/*
 * Checks the navigation that `loom_nav` builds from a prepared root content and the installed
 * preferences: which sections the sidebar lists under which capabilities, and how the Items badge,
 * list column, title and gate follow the scene. Each case sets capabilities or stored items first,
 * then, inside `in_root`, installs the preferences, prepares the content and passes its scene to
 * `loom_nav`.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_root.hpp"
#include "loom_fixture.hpp"
#include "qor_core/capabilities.hpp"

namespace qorapp::root_content_test {
namespace {

class RootContentTest : public test_support::LoomTest {
 protected:
  // The keys of the navigation's sections, with the title each shows.
  std::vector<std::string> sections(bool app_menu) {
    if (app_menu) {
      script().capabilities[qor_core::Cap::AppMenu] = qor_core::SupportLevel::Supported;
      script().capabilities[qor_core::Cap::MultiWindow] = qor_core::SupportLevel::Supported;
    }
    return in_root([&] {
      const auto prefs = app_preferences().install();
      const RootContent content = prepare_root_content();
      const qor_pieces::Nav nav = loom_nav(content.scene, prefs);
      std::vector<std::string> out;
      for (const qor_pieces::NavSectionEntry& entry : nav.sections) {
        // `std::get` throws on an entry that is not a plain section, so such an entry fails the
        // case instead of being skipped.
        const auto& section = std::get<qor_pieces::NavSection>(entry);
        out.push_back(section.value.key() + " " + section.title.read_untracked() + " " +
                      section.icon.value_or(""));
      }
      EXPECT_EQ(nav.persist_key, "app.section");
      EXPECT_EQ(nav.title.read_untracked(), "Qor Loom");
      return out;
    });
  }
};

TEST_F(RootContentTest, WithAnAppMenuTheSidebarHasWelcomeAndItemsOnly) {
  EXPECT_EQ(sections(true),
            (std::vector<std::string>{"welcome Welcome tab_welcome", "items Items tab_items"}));
}

TEST_F(RootContentTest, WithoutAnAppMenuTheSettingsJoinTheSidebar) {
  const std::vector<std::string> keys = sections(false);
  // An assertion, since `keys[2]` below would be out of range on a shorter list.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_TRUE(keys[2].starts_with("settings ")) << keys[2];
  EXPECT_TRUE(keys[2].ends_with(" tab_settings")) << keys[2];
}

TEST_F(RootContentTest, TheItemsSectionShowsTheListColumnAndTheBadge) {
  // One item is open and one done, so the badge counts "1".
  store(model::kItemsKey, R"([[1,"a",false,"Note","Blue"],[2,"b",true,"Note","Blue"]])");
  in_root([&] {
    const auto prefs = app_preferences().install();
    const RootContent content = prepare_root_content();
    const qor_pieces::Nav nav = loom_nav(content.scene, prefs);
    const auto& items = std::get<qor_pieces::NavSection>(nav.sections[1]);
    ASSERT_TRUE(items.badge);
    EXPECT_EQ(items.badge->read_untracked(), "1");
    const qor_pieces::NavContentList& list = nav.content_list_parts;
    EXPECT_EQ(list.width, 300.0);
    ASSERT_TRUE(list.predicate);
    EXPECT_TRUE((*list.predicate)(model::section_value(model::Section::Items)));
    EXPECT_FALSE((*list.predicate)(model::section_value(model::Section::Welcome)));
    ASSERT_TRUE(list.title);
    EXPECT_EQ(list.title->read_untracked(), "Items");
    ASSERT_TRUE(list.gate);
    // The gate mirrors the selection both ways: choosing item 2 opens it and turns the column's
    // title from "Items" to "b", and writing false to it clears the selection.
    EXPECT_FALSE(list.gate->get_untracked());
    content.scene.selected.set(2);
    EXPECT_TRUE(list.gate->get_untracked());
    EXPECT_EQ(list.title->read_untracked(), "b");
    list.gate->set(false);
    EXPECT_EQ(content.scene.selected.get_untracked(), std::nullopt);
    // A restored or routed key maps back to its section; others are refused.
    EXPECT_EQ((*nav.parse_key)("items")->key(), "items");
    EXPECT_FALSE((*nav.parse_key)("Items").has_value());
  });
}

}  // namespace
}  // namespace qorapp::root_content_test
