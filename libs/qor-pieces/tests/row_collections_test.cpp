// The sidebar, tree and application turns of one sequence into another: key texts of tree row
// keys, section keys, positions of key texts, picker options and positive ids.

#include "qor_pieces/structure/row_collections.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/hash.hpp"
#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_localization/localization.hpp"
#include "qor_localization_ui/text_keys.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_testing/scoped_env.hpp"

namespace qor_pieces_test::row_collections_test {
namespace {

using Keys = std::vector<std::uint64_t>;
using Positions = std::vector<std::uint64_t>;
using Texts = std::vector<std::string>;

// Fixture for the sequence helpers. Thread state is reset both before and after a test, so
// whatever one test leaves on the thread, such as the language the picker test changes, does not
// reach its neighbours.
class RowCollections : public ::testing::Test {
 protected:
  void SetUp() override { qor::reset_thread_state_for_tests(); }
  void TearDown() override { qor::reset_thread_state_for_tests(); }
  // As a member it is set up before SetUp runs and released after TearDown, so the override of the
  // variable spans both resets.
  qor_testing::ScopedEnv no_locale_{"QOR_LOCALE", std::nullopt};
};

// Only the key feeds the lookups; the payload tells rows apart that share a key, as {"a", 1} and
// {"a", 3} do below.
struct TreeRow {
  std::string key;
  int payload = 0;
};

// Builds a tree over its own copy of the rows and syncs it once before returning, because key
// lookups answer from the last sync and would find nothing without it.
std::shared_ptr<qor_pieces::TreeRows<TreeRow>> tree_of(std::vector<TreeRow> rows) {
  auto tree = qor_pieces::TreeRows<TreeRow>::of(
      [rows] { return rows; }, [](const TreeRow& r) { return r.key; },
      [](const TreeRow&) { return std::optional<std::string>(); });
  tree->sync();
  return tree;
}

TEST_F(RowCollections, KeyTextsOfTreeKeysSkipAbsentAndExcludedKeysInInputOrder) {
  const std::uint64_t a = qor::row_key("a");
  const std::uint64_t b = qor::row_key("b");
  const std::uint64_t missing = qor::row_key("missing");
  const auto tree = tree_of({{"a", 1}, {"b", 2}, {"a", 3}});

  struct Case {
    const char* name;
    Keys keys;
    // Empty means nothing is excluded; such cases also run through the variant that takes no
    // predicate.
    std::optional<std::uint64_t> excluded;
    Texts texts;
  };
  // With keys {b, a, b} and b excluded, the predicate is asked three times and only "a" remains.
  // The 0 stands among the keys as one that no row has.
  const std::vector<Case> cases{
      {"empty input", {}, std::nullopt, {}},
      {"input order, repeats kept", {b, a, b}, std::nullopt, {"b", "a", "b"}},
      {"absent keys skipped", {missing, a, 0, b}, std::nullopt, {"a", "b"}},
      {"excluded key skipped", {b, a, b}, b, {"a"}},
      {"every key excluded or absent", {a, missing}, a, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keys asked;
    auto excluded = [&](std::uint64_t key) {
      asked.push_back(key);
      // An empty optional compares unequal to every key, so cases without an exclusion reject
      // nothing.
      return c.excluded == key;
    };
    EXPECT_EQ(qor_pieces::key_texts_for_keys_except(*tree, excluded, c.keys), c.texts);
    // The predicate sees every key once, in order, absent ones included.
    EXPECT_EQ(asked, c.keys);
    // The plain variant cannot know about an exclusion: for {b, a, b} it would still return both
    // "b" texts, so the comparison holds only when nothing is excluded.
    if (!c.excluded) {
      EXPECT_EQ(qor_pieces::key_texts_for_keys(*tree, c.keys), c.texts);
    }
  }

  // Before its first sync, and after a sync to no rows, a tree knows no key.
  auto unsynced = qor_pieces::TreeRows<TreeRow>::of(
      [] {
        return std::vector<TreeRow>{{"a", 1}};
      },
      [](const TreeRow& r) { return r.key; },
      [](const TreeRow&) { return std::optional<std::string>(); });
  const Keys just_a{a};
  EXPECT_TRUE(qor_pieces::key_texts_for_keys(*unsynced, just_a).empty());
  // The sync is the only step between the two lookups, so it alone turns the empty answer for the
  // same key into "a".
  unsynced->sync();
  EXPECT_EQ(qor_pieces::key_texts_for_keys(*unsynced, just_a), Texts{"a"});
  EXPECT_TRUE(qor_pieces::key_texts_for_keys(*tree_of({}), just_a).empty());
}

TEST_F(RowCollections, TreeKeyTextsFollowTheLastSync) {
  // The source lambda shares this vector through the pointer, so a later write to it is visible at
  // the next sync. tree_of would not do here, as it captures a copy.
  auto rows = std::make_shared<std::vector<TreeRow>>(std::vector<TreeRow>{{"x", 1}, {"y", 2}});
  auto tree = qor_pieces::TreeRows<TreeRow>::of(
      [rows] { return *rows; }, [](const TreeRow& r) { return r.key; },
      [](const TreeRow&) { return std::optional<std::string>(); });
  tree->sync();
  const Keys both{qor::row_key("x"), qor::row_key("y")};
  *rows = {{"y", 2}};
  // Still the rows of the last sync until the next one.
  EXPECT_EQ(qor_pieces::key_texts_for_keys(*tree, both), (Texts{"x", "y"}));
  // The source now yields only y, so x drops out of the answer although both keys are still asked
  // for.
  tree->sync();
  EXPECT_EQ(qor_pieces::key_texts_for_keys(*tree, both), Texts{"y"});
}

enum class Section : std::uint8_t { Welcome, Items, Settings };

std::string section_key(Section s) {
  switch (s) {
    case Section::Welcome:
      return "welcome";
    case Section::Items:
      return "items";
    case Section::Settings:
      return "settings";
  }
  // Reached only by a value outside the enumerators; the switch returns for each named section.
  return {};
}

TEST_F(RowCollections, SectionKeysAreTheApplicationsKeysOnePerSectionInOrder) {
  struct Case {
    std::vector<Section> sections;
    Texts keys;
  };
  const std::vector<Case> cases{
      {{}, {}},
      {{Section::Welcome, Section::Items, Section::Settings}, {"welcome", "items", "settings"}},
      {{Section::Settings, Section::Items, Section::Items}, {"settings", "items", "items"}},
  };
  for (const Case& c : cases) {
    // Counts calls per case: {Settings, Items, Items} must give three, so a repeated section is
    // asked for again and not answered from an earlier result.
    std::size_t calls = 0;
    const Texts keys = qor_pieces::section_keys<Section>(c.sections, [&](Section s) {
      ++calls;
      return section_key(s);
    });
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(calls, c.sections.size());
  }
}

// The title plays no part in the lookup; it only distinguishes the two rows keyed "items".
struct SidebarRow {
  std::string key;
  std::string title;
};

TEST_F(RowCollections, PositionsOfKeysFindTheFirstRowWithTheSameBytes) {
  qor::BorrowCell<std::vector<SidebarRow>> rows;
  *rows.borrow_mut() = {{"welcome", "Welcome"},
                        {"items", "Items"},
                        {"items", "Items again"},
                        {"settings", "Settings"},
                        {"", "Unnamed"}};
  // The spelled-out return type matters: without it the lambda would return a copy of the string.
  // The reference is good only while the row stays in place.
  const auto key_of = [](const SidebarRow& r) -> const std::string& { return r.key; };

  struct Case {
    const char* name;
    Texts keys;
    Positions positions;
  };
  // Positions count from zero, so "settings" gives 3 and "welcome" 0. "Items", "item" and "items "
  // differ from "items" by case, length and a trailing space, and none of them matches.
  const std::vector<Case> cases{
      {"empty input", {}, {}},
      {"input order, repeats kept", {"settings", "welcome", "settings"}, {3, 0, 3}},
      {"a shared key text maps to the first row", {"items"}, {1}},
      {"keys without a row skipped", {"nope", "welcome", "Items", "item", "items "}, {0}},
      {"the empty key text is a key like any", {""}, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qor_pieces::positions_of_keys(c.keys, rows, key_of), c.positions);
  }

  const qor::BorrowCell<std::vector<SidebarRow>> no_rows;
  const Texts some{"welcome"};
  EXPECT_TRUE(qor_pieces::positions_of_keys(some, no_rows, key_of).empty());

  // The sidebar's rows are borrowed while each key is looked up.
  auto held = rows.borrow_mut();
  // The mutable borrow lasts until the end of the test and makes any lookup panic, so this check
  // has to come last.
  EXPECT_THROW(qor_pieces::positions_of_keys(some, rows, key_of), qor::Panic);
}

TEST_F(RowCollections, PickerOptionsKeepValuesAndOrderAndFollowTheLanguage) {
  using qor_localization_ui::LocalizedText;
  // The table order Red, None, Blue matches neither the declaration order nor the numeric order
  // None, Blue, Red, so sorting by either would fail the checks.
  enum class Tint : std::uint8_t { None = 0, Red = 3, Blue = 1 };
  const std::vector<std::pair<Tint, LocalizedText>> table{
      {Tint::Red, qor_localization_ui::res::str::qor_theme_dark()},
      {Tint::None, qor_localization_ui::text_key("tint_none_missing")},
      {Tint::Blue, qor_localization_ui::res::str::qor_theme_dark()},
  };
  const auto options =
      qor_pieces::picker_options<Tint>(std::span<const std::pair<Tint, LocalizedText>>(table));
  ASSERT_EQ(options.size(), 3U);
  EXPECT_EQ(options[0].first, Tint::Red);
  EXPECT_EQ(options[1].first, Tint::None);
  EXPECT_EQ(options[2].first, Tint::Blue);
  EXPECT_EQ((*options[0].second)(), "Dark");
  // A key without a text shows as the key itself in angle brackets, and its option stays in the
  // list.
  EXPECT_EQ((*options[1].second)(), "⟨tint_none_missing⟩");

  // A picker showing the label follows a change of language without being rebuilt.
  auto shown = std::make_shared<std::string>();
  auto label = options[2].second;
  // The effect runs once on creation, which is why "Dark" is there before any drain. Reading the
  // label inside it is what ties it to the language; the captured pointer keeps the string alive
  // for it.
  qor_reactive::Effect::create([label, shown] { *shown = (*label)(); });
  EXPECT_EQ(*shown, "Dark");
  qor_localization::set_locale("de");
  // The rerun caused by the new language is waiting until this drain; the German text is checked
  // only afterwards.
  qor_reactive::drain_effects();
  EXPECT_EQ(*shown, "Dunkel");

  const std::vector<std::pair<Tint, LocalizedText>> none;
  EXPECT_TRUE(
      qor_pieces::picker_options<Tint>(std::span<const std::pair<Tint, LocalizedText>>(none))
          .empty());
}

TEST_F(RowCollections, PositiveIdsKeepIdsAboveZeroInStoreOrder) {
  struct Record {
    std::int64_t id;
  };
  const auto id_of = [](const Record& r) { return r.id; };
  struct Case {
    std::vector<Record> records;
    std::vector<std::int64_t> ids;
  };
  // From 0, -3, 7, 2 only 7 and 2 stay, unsorted; zero is dropped like a negative id, and repeats
  // such as 5, 5 are kept. The two limits cover both ends of the signed range.
  const std::vector<Case> cases{
      {{}, {}},
      {{{0}, {-3}, {7}, {2}}, {7, 2}},
      {{{5}, {5}, {1}}, {5, 5, 1}},
      {{{0}, {std::numeric_limits<std::int64_t>::min()}}, {}},
      {{{std::numeric_limits<std::int64_t>::max()}}, {std::numeric_limits<std::int64_t>::max()}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor_pieces::positive_ids<Record>(c.records, id_of), c.ids);
  }

  // A store's unsigned ids: one above the largest signed id is not a positive signed id.
  const std::vector<std::uint64_t> store_ids{1, std::uint64_t{1} << 63,
                                             std::numeric_limits<std::uint64_t>::max(), 9};
  // Converted blindly, 2^63 would wrap to the smallest signed value and the unsigned maximum to
  // -1. Both are left out, and 1 and 9 come back as signed ids in their stored order.
  EXPECT_EQ(qor_pieces::positive_ids<std::uint64_t>(store_ids, [](std::uint64_t id) { return id; }),
            (std::vector<std::int64_t>{1, 9}));
}

}  // namespace
}  // namespace qor_pieces_test::row_collections_test
