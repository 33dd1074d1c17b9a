// The split view's selection: restored from the navigation-state store at build, activated on
// every change of its key, saved back under the persist name.

#include "nav/nav_selection.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "activation_test_support.hpp"
#include "qor_testing/scoped_env.hpp"

namespace qor_pieces_test::nav_selection_test {
namespace {

using qor_pieces::NavMode;
using qor_pieces::SectionValue;
using Saves = std::vector<std::pair<std::string, std::string>>;

// Checks how the key of the selected section travels between the store, the selection signal and
// the shown page. restore() copies a stored key into the signal if it is acceptable, persist()
// starts the effect that saves the signal's key, and the select effect activates the section of
// the key. The tests restore before they persist, because the persist effect saves the current key
// on its first run and would overwrite the stored one. Effects live under build_owner and run when
// the test settles.
class Selection : public SplitViewTest {
 protected:
  void SetUp() override {
    SplitViewTest::SetUp();
    qor_core::set_nav_state_store(store);
  }
  void TearDown() override {
    // The store is set for the whole process, so it is taken out again before the base fixture is
    // torn down, and later tests do not find it.
    qor_core::set_nav_state_store(nullptr);
    SplitViewTest::TearDown();
  }
  // The listed keys are fixed here, so "archive" serves the tests as a key of no section.
  void restore(const std::optional<std::string>& name, const qor_pieces::SectionKeyParser& parser) {
    qor_pieces::restore_selection(name, {"welcome", "items", "settings"}, selection, parser);
  }
  void persist() {
    in_owner(build_owner, [&] { qor_pieces::nav_persist_effect("app.section", selection); });
    settle();
  }
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
};

TEST_F(Selection, TheStoredTextIsAppliedOnlyWhenTheTypeParsesItAndTheViewListsIt) {
  // A stored key has to pass the parser and then the list. "archive" passes the text parser but is
  // not listed. The empty text is the exception: the text parser accepts it and it is applied
  // without being listed.
  struct Case {
    const char* label;
    std::optional<std::string> stored;
    bool starter_type;
    std::string expected;
  } const cases[] = {
      {"a listed section", "settings", true, "settings"},
      {"a section no longer listed", "archive", false, "welcome"},
      {"text the type cannot parse", "archive", true, "welcome"},
      {"the empty text, for a type without an empty value", "", true, "welcome"},
      {"the empty text, for text sections", "", false, ""},
      {"nothing stored", std::nullopt, true, "welcome"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Store and selection are reset for each case. With nothing stored the key is left out
    // altogether, which is not the same as storing an empty text.
    store->values.clear();
    if (c.stored) store->values["app.section"] = *c.stored;
    selection.set(SectionValue("welcome"));
    restore("app.section", c.starter_type ? scene_parser() : qor_pieces::text_section_parser());
    EXPECT_EQ(selection.get_untracked().key(), c.expected);
  }
}

TEST_F(Selection, NothingIsReadWithoutAPersistNameOrWhileADeepLinkIsPending) {
  store->values["app.section"] = "settings";
  selection.set(SectionValue("welcome"));
  restore(std::nullopt, scene_parser());
  {
    const qor_testing::ScopedEnv link("QOR_DEEPLINK", "items");
    restore("app.section", scene_parser());
  }
  // Counting reads shows that the store was not asked at all, which an unchanged selection would
  // not prove.
  EXPECT_EQ(store->reads, 0);
  EXPECT_EQ(selection.get_untracked().key(), "welcome");
}

TEST_F(Selection, TheRestoredSectionIsWrittenBackOnceAtStart) {
  store->values["app.section"] = "settings";
  selection.set(SectionValue("welcome"));
  restore("app.section", scene_parser());
  persist();
  // The first run of the effect saves the restored key even though it equals the stored one. After
  // that, setting the same key adds no save.
  EXPECT_EQ(store->saves, (Saves{{"app.section", "settings"}}));
  selection.set(SectionValue("settings"));  // the same key
  settle();
  EXPECT_EQ(store->saves.size(), 1U);
  // The empty key is a change like any other and is saved as an empty text, not dropped.
  selection.set(SectionValue(""));
  settle();
  EXPECT_EQ(store->saves.back(), (std::pair<std::string, std::string>{"app.section", ""}));
}

TEST_F(Selection, AStoredKeyOfNoSectionIsOverwrittenAtStart) {
  store->values["app.section"] = "archive";
  selection.set(SectionValue("welcome"));
  restore("app.section", qor_pieces::text_section_parser());
  // The restore refused "archive" and left "welcome" selected, so the first save replaces the
  // stale text.
  persist();
  EXPECT_EQ(store->values["app.section"], "welcome");
}

TEST_F(Selection, TheSelectEffectActivatesEachNewKeyOnce) {
  const qor_pieces::ActivationState state = make(NavMode::SideBySide);
  selection.set(SectionValue("welcome"));
  in_owner(build_owner, [&] { qor_pieces::nav_select_effect(state); });
  settle();
  EXPECT_EQ(*state.current_key->borrow(), "welcome");
  // The record is restarted after the first activation, so that an empty story means that setting
  // the same key again did nothing.
  restart();
  selection.set(SectionValue("welcome"));
  settle();
  EXPECT_TRUE(story().empty());
  selection.set(SectionValue("items"));
  settle();
  // The menu is told the section's index, counted from 0: "items" follows "welcome" and is 1.
  EXPECT_EQ(story().back(), "menu select 1");
  EXPECT_EQ(*state.current_key->borrow(), "items");
}

// A page that selects another section while it is built: the new key is activated by the
// effect's next run, after the first activation has finished.
TEST_F(Selection, APageThatSelectsAnotherSectionWhileBuiltIsFollowedAfterwards) {
  nav_state->static_pages.borrow_mut()->insert_or_assign(
      "settings", qor::share_fn<qor_core::AnyPiece()>([this] {
        // This write happens while "settings" is still being activated, so the effect has to run
        // again once that activation is over.
        selection.set(SectionValue("items"));
        return TestLabel("settings").into_any();
      }));
  const qor_pieces::ActivationState state = make(NavMode::SideBySide);
  selection.set(SectionValue("settings"));
  in_owner(build_owner, [&] { qor_pieces::nav_select_effect(state); });
  settle();
  EXPECT_EQ(*state.current_key->borrow(), "items");
  // Two sections were activated in turn, yet one page, one back handler and one mark may remain,
  // so the first activation must leave nothing behind.
  EXPECT_EQ(state.pages->borrow()->size(), 1U);
  EXPECT_EQ(state.back_handlers->borrow()->size(), 1U);
  EXPECT_EQ(marked(nav), 1U);
}

}  // namespace
}  // namespace qor_pieces_test::nav_selection_test
