/*
 * Checks the per-thread record behind signals and owners: its starting counters, how slot indices
 * and versions are handed out and reused, and what becomes of things created under a disposed
 * owner. The tests make a few signals or owners and read the record back through runtime_info,
 * node_info and owner_info. Exact indices and sequences can be expected because the fixture resets
 * the thread state before each test.
 */
#include <thread>

#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive::runtime_test {
namespace {

using RuntimeState = test_support::ReactiveTest;

TEST_F(RuntimeState, FreshThreadStartsWithTheRootOwnerCurrent) {
  EXPECT_EQ(current_owner(), root_owner());
  EXPECT_EQ(owner_info(root_owner())->level, 0u);
  EXPECT_EQ(owner_info(root_owner())->parent, kNullOwner);
  EXPECT_EQ(runtime_info().clock, 1u);
  EXPECT_EQ(runtime_info().next_sequence, 0u);
  EXPECT_FALSE(runtime_info().draining);
  EXPECT_FALSE(runtime_info().drain_scheduled);
}

TEST_F(RuntimeState, FirstNodesTakeIndexOneAndSequencesInOrder) {
  auto first = Signal<int>::create(1);
  auto second = Signal<int>::create(2);
  EXPECT_EQ(first.key.index, 1u);
  EXPECT_EQ(first.key.version, 1u);
  // Sequences count from 0 while indices count from 1, so the two numbers of one node differ.
  EXPECT_EQ(node_info(first.key)->sequence, 0u);
  EXPECT_EQ(node_info(second.key)->sequence, 1u);
  EXPECT_EQ(runtime_info().next_sequence, 2u);
  OwnerInfo root = *owner_info(root_owner());
  EXPECT_EQ(root.nodes, (std::vector<NodeKey>{first.key, second.key}));
}

TEST_F(RuntimeState, SecondThreadGetsItsOwnRuntime) {
  auto here = Signal<int>::create(7);
  OwnerKey main_root = root_owner();
  OwnerKey other_root{};
  bool main_key_readable = true;
  NodeKey other_first{};
  // The closure writes to locals of the test by reference, so the join has to come before the
  // checks that read them.
  std::thread([&] {
    other_root = root_owner();
    main_key_readable = here.try_with([](int) {});
    other_first = Signal<int>::create(1).key;
  }).join();
  EXPECT_EQ(other_root, main_root);  // the same shape, but a separate record
  EXPECT_FALSE(main_key_readable);
  EXPECT_EQ(other_first.index, 1u);
  EXPECT_EQ(here.get(), 7);
}

TEST_F(RuntimeState, RemovedKeysNeverMatchAgain) {
  OwnerKey scope = create_child_owner();
  Signal<int> old = with_owner(scope, [] { return Signal<int>::create(2); });
  dispose_owner(scope);
  // The freed slot is handed out again under a new version. The old key still has the right index,
  // and the version alone makes it fail to match.
  auto reused = Signal<int>::create(3);
  EXPECT_EQ(reused.key.index, old.key.index);
  EXPECT_NE(reused.key.version, old.key.version);
  EXPECT_FALSE(old.try_with([](int) {}));
  EXPECT_EQ(reused.get(), 3);

  OwnerKey next = create_child_owner();
  EXPECT_EQ(next.index, scope.index);
  EXPECT_FALSE(owner_alive(scope));
  EXPECT_TRUE(owner_alive(next));
}

TEST_F(RuntimeState, NodesAndOwnersUnderAStaleOwner) {
  OwnerKey gone = create_child_owner();
  dispose_owner(gone);
  // A stale key is accepted as the current owner. What is created under it gets level 0 for the
  // signal and 1 for the owner, yet neither shows up in the root's lists.
  set_current_owner(gone);
  auto orphan = Signal<int>::create(1);
  OwnerKey child = create_child_owner();
  set_current_owner(root_owner());
  EXPECT_EQ(node_info(orphan.key)->level, 0u);
  EXPECT_EQ(owner_info(child)->level, 1u);
  EXPECT_TRUE(owner_info(root_owner())->nodes.empty());
  EXPECT_TRUE(owner_info(root_owner())->children.empty());
}

}  // namespace
}  // namespace qor_reactive::runtime_test
