/*
 * Checks the effect forms by the values they apply and the number of times they run. Where a form
 * has a compute and an apply part, the reads of compute alone decide what it follows; sync then
 * compares the result with the previous one, while watch applies on each run after the first.
 * Creation runs an effect at once, and later writes queue it for drain_effects or the end of a
 * batch. Sources are gathered anew on each run, so some tests also inspect the graph's edges.
 */
#include <cmath>
#include <string>

#include "qor/panic.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_reactive/tracking.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive::effect_test {
namespace {

using EffectForms = test_support::ReactiveTest;

TEST_F(EffectForms, SyncAppliesOnlyWhenTheComputedValueChanges) {
  auto s = Signal<int>::create(4);
  std::vector<int> applied;
  Effect::sync([s] { return s.get() / 2; }, [&applied](int v) { applied.push_back(v); });
  // 5 / 2 is still 2, so compute runs without an apply; 6 / 2 gives 3, which is applied.
  s.set(5);  // same half
  drain_effects();
  s.set(6);
  drain_effects();
  EXPECT_EQ(applied, (std::vector<int>{2, 3}));
}

TEST_F(EffectForms, SyncFromStartsFromTheValueAlreadyShown) {
  // The signal holds 7 in both cases: an initial 7 leaves nothing to apply at creation, while an
  // initial 1 differs and applies 7.
  struct Case {
    int initial;
    std::vector<int> applied_at_creation;
  };
  for (const Case& c : {Case{7, {}}, Case{1, {7}}}) {
    // Discards the previous case's effect, which captured a reference to that pass's vector.
    qor::reset_thread_state_for_tests();
    auto s = Signal<int>::create(7);
    std::vector<int> applied;
    Effect::sync_from(
        c.initial, [s] { return s.get(); }, [&applied](int v) { applied.push_back(v); });
    EXPECT_EQ(applied, c.applied_at_creation) << "initial " << c.initial;
    s.set(8);
    drain_effects();
    EXPECT_EQ(applied.back(), 8);
  }
}

TEST_F(EffectForms, WatchAppliesOnEveryRunButTheFirst) {
  auto tick = Trigger::create();
  auto s = Signal<std::string>::create("same");
  std::vector<std::string> applied;
  Effect::watch(
      [tick, s] {
        tick.track();
        return s.get();
      },
      [&applied](const std::string& v) { applied.push_back(v); });
  EXPECT_TRUE(applied.empty());
  // Runs compute again though s is unchanged; watch does not compare, so the equal "same" is
  // applied.
  tick.notify();
  drain_effects();
  EXPECT_EQ(applied, (std::vector<std::string>{"same"}));
}

TEST_F(EffectForms, NaNNeverEqualsItsPreviousValue) {
  auto tick = Trigger::create();
  int applied = 0;
  Effect::sync(
      [tick] {
        tick.track();
        return std::nan("");
      },
      [&applied](double) { ++applied; });
  // NaN is unequal to itself, so sync sees a change: one apply at creation and one here make 2.
  tick.notify();
  drain_effects();
  EXPECT_EQ(applied, 2);
}

TEST_F(EffectForms, ApplyIsUntrackedAndComputeFollowsOnlyItsLastReads) {
  auto flag = Signal<bool>::create(true);
  auto a = Signal<int>::create(1);
  auto b = Signal<int>::create(2);
  auto read_in_apply = Signal<int>::create(0);
  int computes = 0;
  Effect::sync(
      [=, &computes] {
        ++computes;
        return flag.get() ? a.get() : b.get();
      },
      [read_in_apply](int) { read_in_apply.get(); });
  // Neither this signal nor b is followed yet: one is read in apply, the other is not reached
  // while flag is true.
  read_in_apply.set(1);
  b.set(3);
  drain_effects();
  EXPECT_EQ(computes, 1);
  flag.set(false);
  drain_effects();
  EXPECT_EQ(computes, 2);
  // The last compute read b instead of a, so the edge to a is gone.
  a.set(5);
  drain_effects();
  EXPECT_EQ(computes, 2);
  b.set(4);
  drain_effects();
  EXPECT_EQ(computes, 3);
}

TEST_F(EffectForms, ComputeThatReadsNothingNeverRunsAgain) {
  int computes = 0;
  auto effect = Effect::sync([&computes] { return ++computes; }, [](int) {});
  drain_effects();
  EXPECT_EQ(computes, 1);
  EXPECT_TRUE(node_info(effect.key)->sources.empty());
}

TEST_F(EffectForms, ApplyWritingItsOwnSourceSettles) {
  auto s = Signal<int>::create(0);
  std::vector<int> applied;
  // The cap of 3 ends the loop. Applying 0, 1, 2 and 3 writes 1, 2, 3 and 4 in turn; for 4 compute
  // returns 3 again, so nothing is applied or written.
  Effect::sync([s] { return s.get() < 3 ? s.get() : 3; },
               [s, &applied](int v) {
                 applied.push_back(v);
                 s.set(v + 1);
               });
  drain_effects();
  EXPECT_EQ(applied, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(EffectForms, WriteThenReadInOneRunDoesNotQueueItself) {
  auto s = Signal<int>::create(0);
  int runs = 0;
  Effect::create([s, &runs] {
    ++runs;
    // The write precedes this run's own read, so the run already sees the new value. The outside
    // write of 100 causes run 2, whose write of 2 causes no third.
    s.set(runs);
    s.get();
  });
  s.set(100);
  drain_effects();
  EXPECT_EQ(runs, 2);
}

TEST_F(EffectForms, ReRunThatReadsInAnotherOrderKeepsExactlyItsReads) {
  auto order = Signal<int>::create(0);
  auto a = Signal<int>::create(0);
  auto b = Signal<int>::create(0);
  auto c = Signal<int>::create(0);
  int runs = 0;
  auto effect = Effect::create([=, &runs] {
    ++runs;
    if (order.get() == 0) {
      a.get();
      b.get();
      c.get();
    } else {
      c.get();
      a.get();
      a.get();
    }
  });
  order.set(1);
  drain_effects();
  {
    std::vector<NodeKey> sources;
    sources = node_info(effect.key)->sources;
    // Sources stand in the order of their first read, and the second read of a adds no edge.
    EXPECT_EQ(sources, (std::vector<NodeKey>{order.key, c.key, a.key}));
    EXPECT_EQ(node_info(b.key)->subscriber_count, 0u);
    EXPECT_EQ(node_info(a.key)->subscriber_count, 1u);
  }
  b.set(1);
  drain_effects();
  EXPECT_EQ(runs, 2);
  c.set(1);
  drain_effects();
  EXPECT_EQ(runs, 3);
}

TEST_F(EffectForms, PanicInComputeKeepsThePreviousValueAndTheObserverStack) {
  auto s = Signal<int>::create(1);
  std::vector<int> applied;
  Effect::sync(
      [s] {
        int v = s.get();
        if (v == 2) throw qor::Panic("compute failed");
        return v;
      },
      [&applied](int v) { applied.push_back(v); });
  s.set(2);
  EXPECT_THROW(drain_effects(), qor::Panic);
  EXPECT_EQ(runtime_info().observer_depth, 0u);
  // The panic cut the drain short; after this reset the effect follows writes again, still
  // comparing with the 1 from before the failed run.
  reset_runtime();
  s.set(1);
  drain_effects();
  EXPECT_EQ(applied, (std::vector<int>{1}));  // equal to the last applied value
}

TEST_F(EffectForms, EffectsCreatedInABatchRunInPriorityOrder) {
  auto s = Signal<int>::create(0);
  std::vector<std::string> trace;
  batch([&] {
    Effect::watch([s] { return s.get(); }, [&trace](int) { trace.push_back("watch"); });
    Effect::sync([s] { return s.get(); }, [&trace](int) { trace.push_back("sync"); });
    // Both effects have had their first run even inside the batch. Otherwise watch would spend
    // that run in the closing drain and apply nothing.
    trace.clear();
    s.set(1);
  });
  // The sync effect goes first although it was created second.
  EXPECT_EQ(trace, (std::vector<std::string>{"sync", "watch"}));
}

TEST_F(EffectForms, EffectCreatedInsideAnotherBelongsToTheCurrentOwner) {
  auto s = Signal<int>::create(0);
  OwnerKey scope = create_child_owner();
  int inner_runs = 0;
  with_owner(scope, [&] {
    Effect::create([s, &inner_runs] {
      // Owned by scope rather than by the outer effect, hence two nodes there. The outer one reads
      // nothing itself, so it does not run again and create more.
      Effect::create([s, &inner_runs] {
        s.get();
        ++inner_runs;
      });
    });
  });
  EXPECT_EQ(owner_info(scope)->nodes.size(), 2u);
  dispose_owner(scope);
  s.set(1);
  drain_effects();
  EXPECT_EQ(inner_runs, 1);
}

}  // namespace
}  // namespace qor_reactive::effect_test
