#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "qor/panic.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive {
namespace {

using OwnerDispose = testing::ReactiveTest;
using testing::make_trace;
using testing::Trace;

// Builds, under the current owner, an effect with a node cleanup and an owner cleanup.
void build_scope(const Trace& trace, const std::string& name) {
  Effect::create(
      [trace, name] { on_observer_cleanup([trace, name] { trace->push_back(name + " node"); }); });
  on_cleanup([trace, name] { trace->push_back(name); });
}

TEST_F(OwnerDispose, RunsChildrenCompletelyThenTheOwnersNodesThenItsCleanups) {
  auto trace = make_trace();
  OwnerKey parent = create_child_owner();
  with_owner(parent, [&] {
    with_owner(create_child_owner(), [&] { build_scope(trace, "C1"); });
    with_owner(create_child_owner(), [&] { build_scope(trace, "C2"); });
    build_scope(trace, "P");
  });
  dispose_owner(parent);
  EXPECT_EQ(*trace, (std::vector<std::string>{"C1 node", "C1", "C2 node", "C2", "P node", "P"}));
  EXPECT_FALSE(owner_alive(parent));
  trace->clear();
  dispose_owner(parent);
  EXPECT_TRUE(trace->empty());
  EXPECT_TRUE(owner_info(root_owner())->children.empty());
}

TEST_F(OwnerDispose, ChildDisposedFirstLeavesItsParentsList) {
  auto trace = make_trace();
  OwnerKey parent = create_child_owner();
  OwnerKey child = with_owner(parent, [&] {
    OwnerKey c = create_child_owner();
    with_owner(c, [&] { build_scope(trace, "C"); });
    return c;
  });
  dispose_owner(child);
  EXPECT_TRUE(owner_info(parent)->children.empty());
  trace->clear();
  dispose_owner(parent);
  EXPECT_TRUE(trace->empty());
}

TEST_F(OwnerDispose, APanickingCleanupDoesNotSkipTheOthers) {
  auto trace = make_trace();
  OwnerKey parent = create_child_owner();
  with_owner(parent, [&] {
    with_owner(create_child_owner(), [&] {
      on_cleanup([] { throw qor::Panic("first cleanup failed"); });
      on_cleanup([trace] { trace->push_back("C1 second"); });
    });
    with_owner(create_child_owner(), [&] {
      on_cleanup([] { throw qor::Panic("later cleanup failed"); });
      build_scope(trace, "C2");
    });
    build_scope(trace, "P");
  });
  try {
    dispose_owner(parent);
    FAIL() << "the first panic is rethrown";
  } catch (const qor::Panic& panic) {
    EXPECT_STREQ(panic.what(), "first cleanup failed");
  }
  EXPECT_EQ(*trace, (std::vector<std::string>{"C1 second", "C2 node", "C2", "P node", "P"}));
  EXPECT_FALSE(owner_alive(parent));
  EXPECT_EQ(runtime_info().live_owners, 1u);
}

TEST_F(OwnerDispose, DisposedSignalLeavesItsReadersAndIgnoresWrites) {
  auto kept = Signal<int>::create(0);
  OwnerKey scope = create_child_owner();
  auto doomed = with_owner(scope, [] { return Signal<int>::create(0); });
  int runs = 0;
  auto reader = Effect::create([kept, doomed, &runs] {
    kept.get();
    doomed.try_with([](int) {});
    ++runs;
  });
  dispose_owner(scope);
  {
    ASSERT_EQ(node_info(reader.key)->sources.size(), 1u);
    EXPECT_EQ(node_info(reader.key)->sources[0], kept.key);
  }
  doomed.set(5);
  drain_effects();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(runtime_info().disposed_writes, 1u);
  kept.set(1);
  drain_effects();
  EXPECT_EQ(runs, 2);
}

// Edges inside the disposed owner go with it; edges to nodes outside are taken out one by one,
// with the lists of the survivors kept consistent whatever the order of the entries.
TEST_F(OwnerDispose, EdgesAcrossTheOwnerBoundaryLeaveSurvivorsConsistent) {
  auto outer = Signal<int>::create(0);
  auto outer_runs = std::make_shared<int>(0);
  OwnerKey scope = create_child_owner();
  // outer's readers, in order: inner, survivor, inner, inner.
  auto inner_signals = with_owner(scope, [&] {
    Effect::create([outer] { outer.get(); });
    return std::vector<Signal<int>>{Signal<int>::create(1), Signal<int>::create(2)};
  });
  auto kept = Signal<int>::create(3);
  Effect survivor = Effect::create([outer, kept, inner_signals, outer_runs] {
    for (const auto& s : inner_signals) s.try_with([](int) {});
    outer.get();
    kept.get();
    ++*outer_runs;
  });
  with_owner(scope, [&] {
    for (const auto& inner : inner_signals) {
      Effect::create([outer, inner] {
        outer.get();
        inner.get();
      });
    }
  });
  ASSERT_EQ(node_info(outer.key)->subscriber_count, 4u);

  dispose_owner(scope);
  EXPECT_EQ(node_info(outer.key)->subscriber_count, 1u);
  EXPECT_THAT(node_info(survivor.key)->sources,
              ::testing::UnorderedElementsAre(outer.key, kept.key));
  EXPECT_EQ(runtime_info().live_nodes, 3u);

  outer.set(1);
  drain_effects();
  EXPECT_EQ(*outer_runs, 2);
  kept.set(1);
  drain_effects();
  EXPECT_EQ(*outer_runs, 3);
  EXPECT_EQ(node_info(outer.key)->subscriber_count, 1u);
}

TEST_F(OwnerDispose, DisposingTheOwnerOfARunningEffectLetsTheRunFinish) {
  auto s = Signal<int>::create(0);
  OwnerKey scope = create_child_owner();
  auto state = std::make_shared<int>(0);
  std::weak_ptr<int> watch = state;
  int after = 0;
  with_owner(scope, [&] {
    Effect::sync([s] { return s.get(); },
                 [scope, state, &after](int v) {
                   if (v != 1) return;
                   dispose_owner(scope);
                   after = *state + 1;  // captures still intact
                 });
  });
  state.reset();
  s.set(1);
  drain_effects();
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(watch.expired());
  s.set(2);
  drain_effects();
  EXPECT_EQ(after, 1);
}

TEST_F(OwnerDispose, LivenessOfSpecialKeys) {
  EXPECT_FALSE(owner_alive(kNullOwner));
  EXPECT_TRUE(owner_alive(root_owner()));
  OwnerKey detached = create_detached_owner();
  EXPECT_TRUE(owner_alive(detached));
  EXPECT_EQ(owner_info(detached)->level, 0u);
  EXPECT_TRUE(owner_info(root_owner())->children.empty());
}

TEST_F(OwnerDispose, ChildOfADisposedParentIsNotReachedFromIt) {
  OwnerKey parent = create_child_owner();
  dispose_owner(parent);
  OwnerKey late = create_owner_under(parent);
  EXPECT_EQ(owner_info(late)->level, 1u);
  dispose_owner(parent);
  EXPECT_TRUE(owner_alive(late));
}

TEST_F(OwnerDispose, DeepTreesDisposeWithoutRecursion) {
  OwnerKey top = create_child_owner();
  OwnerKey at = top;
  for (int i = 0; i < 100000; ++i) at = create_owner_under(at);
  dispose_owner(top);
  EXPECT_EQ(runtime_info().live_owners, 1u);
}

}  // namespace
}  // namespace qor_reactive
