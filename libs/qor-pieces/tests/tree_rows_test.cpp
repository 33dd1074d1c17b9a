// The tree row index: children in source order, parents resolved within one generation, the
// pre-order walk, depths and ancestors, and walks over rows whose parents loop.

#include "qor_pieces/structure/tree_rows.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor/hash.hpp"
#include "qor/thread_slot.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces_test::tree_rows_test {
namespace {

using qor_pieces::FlatTreeRow;
using qor_pieces::TreeParent;
using Keys = std::vector<std::uint64_t>;

struct Row {
  std::string key;
  std::optional<std::string> parent;
  int payload = 0;
};
using Rows = qor_pieces::TreeRows<Row>;

std::uint64_t k(const std::string& text) { return qor::row_key(text); }

std::shared_ptr<Rows> rows_of(std::shared_ptr<std::vector<Row>> rows) {
  return Rows::of([rows] { return *rows; }, [](const Row& r) { return r.key; },
                  [](const Row& r) { return r.parent; });
}
std::shared_ptr<Rows> synced(std::vector<Row> rows) {
  auto tree = rows_of(std::make_shared<std::vector<Row>>(std::move(rows)));
  tree->sync();
  return tree;
}

std::vector<FlatTreeRow> flatten_all(const qor_pieces::TreeRowsBase& rows,
                                     std::optional<std::uint64_t> parent = std::nullopt) {
  std::vector<FlatTreeRow> out;
  qor_pieces::flatten_tree(
      rows, parent, 0, [](std::uint64_t, std::uint16_t) { return true; }, out);
  return out;
}

class TreeRowsTest : public ::testing::Test {
 protected:
  void SetUp() override { qor::reset_thread_state_for_tests(); }
  void TearDown() override { qor::reset_thread_state_for_tests(); }
};

TEST_F(TreeRowsTest, ChildrenKeepSourceOrderAndTheWalkIsPreOrder) {
  // B names its parent C before C appears.
  const auto tree = synced({{"A", std::nullopt}, {"B", "C"}, {"C", "A"}, {"D", std::nullopt}});
  EXPECT_EQ(tree->child_count(k("C")), 1U);
  EXPECT_EQ(tree->child_at(k("C"), 0), k("B"));
  EXPECT_EQ(tree->child_count(std::nullopt), 2U);
  EXPECT_EQ(flatten_all(*tree),
            (std::vector<FlatTreeRow>{{k("A"), 0}, {k("C"), 1}, {k("B"), 2}, {k("D"), 0}}));

  // A visitor that never descends lists the roots only; one that descends from A only stops
  // below C's level when asked.
  std::vector<FlatTreeRow> roots;
  std::vector<std::pair<std::uint64_t, std::uint16_t>> visited;
  qor_pieces::flatten_tree(
      *tree, std::nullopt, 0,
      [&](std::uint64_t key, std::uint16_t depth) {
        visited.emplace_back(key, depth);
        return false;
      },
      roots);
  EXPECT_EQ(roots, (std::vector<FlatTreeRow>{{k("A"), 0}, {k("D"), 0}}));
  EXPECT_EQ(visited.size(), 2U);

  // A walk below one parent starts at the depth it is given.
  std::vector<FlatTreeRow> below;
  qor_pieces::flatten_tree(
      *tree, k("A"), 5, [](std::uint64_t, std::uint16_t) { return true; }, below);
  EXPECT_EQ(below, (std::vector<FlatTreeRow>{{k("C"), 5}, {k("B"), 6}}));
}

TEST_F(TreeRowsTest, SyncAnswersRowKeysAndParentsInSourceOrder) {
  const auto tree = rows_of(std::make_shared<std::vector<Row>>(
      std::vector<Row>{{"A", std::nullopt}, {"B", "A"}, {"orphan", "gone"}}));
  EXPECT_EQ(tree->child_count(std::nullopt), 0U);  // empty before the first sync
  const std::vector<qor_pieces::TreeLink> links = tree->sync();
  EXPECT_EQ(links, (std::vector<qor_pieces::TreeLink>{
                       {k("A"), std::nullopt}, {k("B"), k("A")}, {k("orphan"), std::nullopt}}));
  // A parent naming no row makes a root at its source position.
  EXPECT_EQ(tree->child_at(std::nullopt, 1), k("orphan"));
  EXPECT_EQ(tree->parent_of(k("B")), TreeParent::child_of(k("A")));
  EXPECT_EQ(tree->parent_of(k("orphan")), TreeParent::root());
  EXPECT_EQ(tree->parent_of(k("gone")), TreeParent::absent());
  EXPECT_EQ(tree->key_text(k("B")), "B");
  EXPECT_EQ(tree->key_text(k("gone")), std::nullopt);
}

TEST_F(TreeRowsTest, AbsentKeysAndOutOfRangeIndexesAnswerNeutrally) {
  const auto empty = synced({});
  EXPECT_TRUE(empty->sync().empty());
  EXPECT_EQ(empty->child_count(std::nullopt), 0U);
  EXPECT_EQ(empty->child_at(std::nullopt, 0), 0U);

  const auto tree = synced({{"A", std::nullopt}, {"B", "A"}});
  struct Case {
    const char* name;
    std::optional<std::uint64_t> parent;
    std::size_t index;
    std::uint64_t child;
  };
  const std::vector<Case> cases{
      {"first root", std::nullopt, 0, k("A")},
      {"index at the root count", std::nullopt, 1, 0},
      {"index at the child count", k("A"), 1, 0},
      {"a leaf's children", k("B"), 0, 0},
      {"a parent not in the tree", k("nobody"), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tree->child_at(c.parent, c.index), c.child);
  }
  EXPECT_EQ(tree->child_count(k("nobody")), 0U);
}

TEST_F(TreeRowsTest, DepthsAndAncestorsFollowTheParents) {
  const auto tree = synced({{"A", std::nullopt}, {"B", "C"}, {"C", "A"}});
  EXPECT_EQ(qor_pieces::tree_depth(*tree, k("A")), 0U);
  EXPECT_EQ(qor_pieces::tree_depth(*tree, k("C")), 1U);
  EXPECT_EQ(qor_pieces::tree_depth(*tree, k("B")), 2U);
  EXPECT_EQ(qor_pieces::tree_depth(*tree, k("absent")), 0U);
  EXPECT_EQ(qor_pieces::tree_ancestors(*tree, k("B")), (Keys{k("C"), k("A")}));
  EXPECT_TRUE(qor_pieces::tree_ancestors(*tree, k("absent")).empty());
  // Parents first, equal depths in their given order.
  EXPECT_EQ(qor_pieces::parents_first(*tree, {k("B"), k("A"), k("C"), k("absent")}),
            (Keys{k("A"), k("absent"), k("C"), k("B")}));
}

// Rows whose parents loop: every walk ends, and a well-formed part of the same rows is walked as
// before.
TEST_F(TreeRowsTest, WalksEndOnSelfParentsCyclesAndDuplicateKeys) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<FlatTreeRow> from_roots;
    std::string looping;  // a key whose walks go round
    std::size_t depth;    // its bounded depth
  };
  const std::vector<Case> cases{
      {"self-parent", {{"R", std::nullopt}, {"S", "S"}}, {{k("R"), 0}}, "S", 2},
      {"A under B under A", {{"R", std::nullopt}, {"A", "B"}, {"B", "A"}}, {{k("R"), 0}}, "A", 3},
      // The second A is a child of A: it stands in the order twice, and wins as A's parent.
      {"a key given twice",
       {{"A", std::nullopt}, {"A", "A"}, {"B", "A"}},
       {{k("A"), 0}, {k("B"), 1}},
       "A",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tree = synced(c.rows);
    EXPECT_EQ(flatten_all(*tree), c.from_roots);
    EXPECT_EQ(qor_pieces::tree_depth(*tree, k(c.looping)), c.depth);
    bool looped = false;
    qor_pieces::tree_ancestors(*tree, k(c.looping), &looped);
    EXPECT_TRUE(looped);
    // Walking down from inside the loop lists each row of it at most once.
    const std::vector<FlatTreeRow> below = flatten_all(*tree, k(c.looping));
    EXPECT_LE(below.size(), c.rows.size());
    EXPECT_EQ(qor_pieces::parents_first(*tree, {k(c.looping), k("R")}).size(), 2U);
  }
}

TEST_F(TreeRowsTest, AChainDeeperThanTheDepthCountStopsAtTheDeepestDepth) {
  constexpr std::size_t kRows = 70000;
  std::vector<Row> chain;
  chain.reserve(kRows);
  chain.push_back({"0", std::nullopt});
  for (std::size_t i = 1; i < kRows; ++i)
    chain.push_back({std::to_string(i), std::to_string(i - 1)});
  const auto tree = synced(std::move(chain));
  const std::vector<FlatTreeRow> rows = flatten_all(*tree);
  ASSERT_EQ(rows.size(), 65536U);
  EXPECT_EQ(rows.back(), (FlatTreeRow{k("65535"), 65535}));
  EXPECT_EQ(qor_pieces::tree_depth(*tree, k(std::to_string(kRows - 1))), kRows - 1);
}

TEST_F(TreeRowsTest, RowSignalsShowTheKeysRowAndFollowARebind) {
  auto source =
      std::make_shared<std::vector<Row>>(std::vector<Row>{{"A", std::nullopt, 1}, {"B", "A", 2}});
  const auto tree = rows_of(source);
  tree->sync();
  const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
  qor_reactive::with_owner(owner, [&] {
    EXPECT_FALSE(tree->row_signals_for(k("absent")).has_value());
    const std::optional<Rows::RowSignals> cell = tree->row_signals_for(k("A"));
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->row.get_untracked().payload, 1);
    EXPECT_EQ(cell->key.get_untracked(), "A");

    tree->rebind_key(*cell, k("B"));
    EXPECT_EQ(cell->row.get_untracked().payload, 2);
    EXPECT_EQ(cell->key.get_untracked(), "B");
    // A key that has left the tree leaves the cell as it is.
    *source = {{"A", std::nullopt, 1}};
    tree->sync();
    tree->rebind_key(*cell, k("B"));
    EXPECT_EQ(cell->key.get_untracked(), "B");
  });
  qor_reactive::dispose_owner(owner);
}

}  // namespace
}  // namespace qor_pieces_test::tree_rows_test
