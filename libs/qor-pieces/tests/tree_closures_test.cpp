// The reactive writes the tree pieces build on: its own key set, a binding's set of key texts,
// the revision counter and a selection binding over an optional row key.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "pieces_test_support.hpp"
#include "qor_pieces/structure/tree_piece.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::tree_closures_test {
namespace {

using KeySet = std::set<std::uint64_t>;
using qor_pieces::KeyTextSet;

class TreeClosures : public PiecesTest {
 protected:
  // How often an effect reading `read` has run, its first run included.
  template <class F>
  std::shared_ptr<int> runs_of(F read) {
    auto runs = std::make_shared<int>(0);
    qor_reactive::Effect::create([read, runs] {
      read();
      ++*runs;
    });
    settle();
    return runs;
  }
};

TEST_F(TreeClosures, AToggleOfTheOwnKeySetCountsEvenAnUnchangedSetAsAChange) {
  const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
  const auto keys =
      qor_reactive::with_owner(owner, [] { return qor_reactive::Signal<KeySet>::create({7}); });
  const std::shared_ptr<int> runs =
      runs_of([keys] { return keys.with([](const KeySet& set) { return set.contains(7); }); });
  ASSERT_EQ(*runs, 1);

  // Removing a key the set does not hold leaves it as it was, and its readers run again.
  keys.update([](KeySet& set) { set.erase(9); });
  settle();
  EXPECT_EQ(*runs, 2);
  EXPECT_EQ(keys.get_untracked(), KeySet{7});
  keys.update([](KeySet& set) { set.insert(9); });
  settle();
  EXPECT_EQ(*runs, 3);
  EXPECT_EQ(keys.get_untracked(), (KeySet{7, 9}));

  // A toggle on a disposed set changes nothing and does not panic.
  qor_reactive::dispose_owner(owner);
  keys.update([](KeySet& set) { set.clear(); });
  settle();
  EXPECT_EQ(*runs, 3);
  EXPECT_FALSE(keys.try_with([](const KeySet& set) { return set.size(); }).has_value());
}

TEST_F(TreeClosures, AToggleThroughABindingWritesACopyOfItsSetOfKeyTexts) {
  const auto texts = qor_reactive::Signal<KeyTextSet>::create({"A"});
  const auto binding = qor_reactive::Binding<KeyTextSet>::from_signal(texts);
  const std::shared_ptr<int> runs = runs_of([binding] { return binding.get().contains("B"); });
  KeyTextSet next = binding.get_untracked();
  next.insert("B");
  binding.set(next);
  settle();
  EXPECT_EQ(texts.get_untracked(), (KeyTextSet{"A", "B"}));
  EXPECT_EQ(*runs, 2);
  next.erase("A");
  binding.set(next);
  settle();
  EXPECT_EQ(texts.get_untracked(), KeyTextSet{"B"});
}

TEST_F(TreeClosures, ARevisionBumpWrapsAtTheTopAndRerunsItsReaders) {
  const auto revision =
      qor_reactive::Signal<std::uint64_t>::create(std::numeric_limits<std::uint64_t>::max() - 1);
  const std::shared_ptr<int> runs = runs_of([revision] { return revision.get(); });
  for (const std::uint64_t expected :
       {std::numeric_limits<std::uint64_t>::max(), std::uint64_t{0}, std::uint64_t{1}}) {
    revision.update([](std::uint64_t& value) { ++value; });
    settle();
    EXPECT_EQ(revision.get_untracked(), expected);
  }
  EXPECT_EQ(*runs, 4);
}

TEST_F(TreeClosures, TheOwnSelectionBindingReadsAndWritesItsOptionalKey) {
  const auto key = qor_reactive::Signal<std::optional<std::uint64_t>>::create(std::nullopt);
  const auto selection = qor_reactive::Binding<std::optional<std::uint64_t>>::from_signal(key);
  const std::shared_ptr<int> tracked = runs_of([selection] { return selection.get(); });
  const std::shared_ptr<int> untracked = runs_of([selection] { return selection.get_untracked(); });

  selection.set(std::uint64_t{42});
  settle();
  EXPECT_EQ(key.get_untracked(), std::optional<std::uint64_t>{42});
  EXPECT_EQ(selection.get_untracked(), std::optional<std::uint64_t>{42});
  EXPECT_EQ(*tracked, 2);
  EXPECT_EQ(*untracked, 1) << "an untracked read makes no dependency";

  // Discarding a value through the source changes nothing.
  selection.signal().get_untracked()->discard(std::uint64_t{7});
  settle();
  EXPECT_EQ(key.get_untracked(), std::optional<std::uint64_t>{42});
  EXPECT_EQ(*tracked, 2);

  selection.set(std::nullopt);
  settle();
  EXPECT_FALSE(key.get_untracked().has_value());
  EXPECT_EQ(*tracked, 3);
}

}  // namespace
}  // namespace qor_pieces_test::tree_closures_test
