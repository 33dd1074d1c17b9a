/*
 * Exercises the two closure wrappers: untracked suspends the recording of dependencies, with_owner
 * swaps the current owner, and both put the earlier state back when the closure returns or throws.
 * The tests nest them, throw through them and use effects with a run counter to see whether a read
 * subscribed. An effect runs once when it is created and again in drain_effects after a write to
 * something it read, so the expected counts include that first run.
 */
#include <stdexcept>

#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive::scope_test {
namespace {

using Scopes = test_support::ReactiveTest;

std::size_t observer_depth() { return runtime_info().observer_depth; }

TEST_F(Scopes, UntrackedReadDoesNotSubscribeButALaterReadDoes) {
  auto quiet = Signal<int>::create(0);
  auto loud = Signal<int>::create(0);
  int runs = 0;
  Effect::create([=, &runs] {
    ++runs;
    untracked([&] { return quiet.get(); });
    loud.get();
  });
  // The creation run makes the count 1. This write leaves it there, and the write to loud below
  // raises it to 2.
  quiet.set(1);
  drain_effects();
  EXPECT_EQ(runs, 1);
  loud.set(1);
  drain_effects();
  EXPECT_EQ(runs, 2);
}

TEST_F(Scopes, NestedUntrackedRestoresTheDepthAlsoWhenItThrows) {
  EXPECT_EQ(observer_depth(), 0u);
  untracked([] {
    // Each level of nesting adds one to the depth and takes it off again, here 0, 1, 2, 1, 0. A
    // plain flag would switch tracking back on too early when the inner call returns.
    untracked([] { EXPECT_EQ(observer_depth(), 2u); });
    EXPECT_EQ(observer_depth(), 1u);
    EXPECT_EQ(current_observer(), std::nullopt);
  });
  EXPECT_EQ(observer_depth(), 0u);
  EXPECT_THROW(untracked([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(observer_depth(), 0u);
  EXPECT_EQ(untracked([] { return 41 + 1; }), 42);
}

TEST_F(Scopes, WithOwnerNestsAndRestoresAlsoWhenItThrows) {
  OwnerKey before = current_owner();
  OwnerKey a = create_child_owner();
  OwnerKey b = create_child_owner();
  with_owner(a, [&] {
    with_owner(b, [&] { EXPECT_EQ(current_owner(), b); });
    EXPECT_EQ(current_owner(), a);
  });
  EXPECT_EQ(current_owner(), before);
  EXPECT_THROW(with_owner(a, [] { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(current_owner(), before);
}

TEST_F(Scopes, NodesCreatedInsideWithOwnerGoWithThatOwner) {
  OwnerKey a = create_child_owner();
  auto inside = with_owner(a, [] { return Signal<int>::create(1); });
  auto outside = Signal<int>::create(2);
  dispose_owner(a);
  EXPECT_FALSE(inside.try_with([](int) {}));
  EXPECT_EQ(outside.get(), 2);
}

TEST_F(Scopes, ChildOwnerUnderAGivenParentWhateverIsCurrent) {
  OwnerKey parent = create_child_owner();
  OwnerKey other = create_child_owner();
  set_current_owner(other);
  // The new owner goes under parent although other is current, and other is current again once the
  // closure has returned.
  OwnerKey child = with_owner(parent, [] { return create_child_owner(); });
  EXPECT_EQ(current_owner(), other);
  EXPECT_EQ(owner_info(child)->parent, parent);
  EXPECT_EQ(owner_info(parent)->children, (std::vector<OwnerKey>{child}));
}

TEST_F(Scopes, WithOwnerOfADisposedKeyRunsTheClosure) {
  OwnerKey gone = create_child_owner();
  dispose_owner(gone);
  bool ran = false;
  // A disposed key is no reason to skip the closure. It runs with the stale key as current owner,
  // and an owner created there gets level 1.
  OwnerKey inner = with_owner(gone, [&] {
    ran = true;
    EXPECT_EQ(current_owner(), gone);
    return create_child_owner();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(owner_info(inner)->level, 1u);
}

TEST_F(Scopes, WithOwnerKeepsTheObserver) {
  auto s = Signal<int>::create(0);
  OwnerKey a = create_child_owner();
  int runs = 0;
  Effect::create([=, &runs] {
    ++runs;
    // Just the owner is swapped, so this read still subscribes the effect: one run at creation and
    // one after the write.
    with_owner(a, [&] { s.get(); });
  });
  s.set(1);
  drain_effects();
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace qor_reactive::scope_test
