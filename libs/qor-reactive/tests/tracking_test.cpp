/*
 * Follows a change from the write to the effects: signals and triggers mark their readers, derived
 * nodes recompute and may stop the change, and drain_effects runs what is queued. Other tests
 * cover batches, queue order and end_tracking, which stops the recording of dependencies for the
 * rest of a run. Edges come from reads made while a node runs, so the usual pattern is to create
 * an effect, write, drain, and compare run counts or the sources in node_info. Where a node is
 * named by a literal index, the creation order in that test must not change.
 */
#include "qor_reactive/tracking.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive::tracking_test {
namespace {

using Tracking = test_support::ReactiveTest;

TEST_F(Tracking, TriggerNotifiesItsReaders) {
  auto trigger = Trigger::create();
  int runs = 0;
  Effect::create([trigger, &runs] {
    trigger.track();
    // Tracking twice in one run adds no second edge, hence the single subscriber below.
    trigger.track();
    ++runs;
  });
  EXPECT_EQ(node_info(trigger.key)->subscriber_count, 1u);
  auto calls = count_drain_requests();
  trigger.notify();
  trigger.notify();
  // The second notify finds a drain already requested. The two together cost one request and one
  // more run.
  EXPECT_EQ(*calls, 1);
  drain_effects();
  EXPECT_EQ(runs, 2);
}

TEST_F(Tracking, DisposedTriggerIsRecordedOnceWhoeverNotifies) {
  OwnerKey scope = create_child_owner();
  auto trigger = with_owner(scope, [] { return Trigger::create(); });
  dispose_owner(scope);
  // Four notifies from two call sites make a single record. Writes to a disposed signal differ, as
  // those are recorded per call site.
  for (int i = 0; i < 3; ++i) trigger.notify();
  Trigger copy = trigger;
  copy.notify();
  EXPECT_EQ(runtime_info().disposed_writes, 1u);
}

TEST_F(Tracking, AWriteDuringABatchRequestsNothing) {
  auto s = Signal<int>::create(0);
  auto calls = count_drain_requests();
  // Neither the write nor the end of the batch calls the hook, and drain_scheduled stays false
  // while the closure runs.
  batch([&] {
    s.set(1);
    EXPECT_FALSE(runtime_info().drain_scheduled);
  });
  EXPECT_EQ(*calls, 0);
}

TEST_F(Tracking, AnEffectReadingWhatItWritesIsQueuedByTheWrite) {
  auto s = Signal<int>::create(0);
  auto effect = Effect::create([s] {
    // The read comes first, so the edge exists when the write happens and the effect queues
    // itself. The second run reads 1 and writes nothing, which lets the drain come to an end.
    if (s.get() == 0) s.set(1);
  });
  EXPECT_TRUE(node_info(effect.key)->queued);
  drain_effects();
  EXPECT_EQ(s.get(), 1);
}

// Equality callback for a derived node. Both cells must hold an int, as they do when the node's
// body returns make_cell<int>.
bool same_int(ValueCell& a, ValueCell& b) { return *a.get_if<int>() == *b.get_if<int>(); }

TEST_F(Tracking, DerivedNodeWithAnEqualValueStopsThePropagation) {
  auto s = Signal<int>::create(0);
  NodeKey parity = create_derived(
      qor::share_fn<CellRef()>([s] { return make_cell<int>(s.get() % 2); }), &same_int);
  int runs = 0;
  std::vector<int> seen;
  Effect::create([parity, &runs, &seen] {
    ++runs;
    // A signal handle built on the derived node's key reads its value like that of any signal, as
    // long as the type matches the cell.
    seen.push_back(Signal<int>(parity, qor::SourceLocation::current()).get());
  });
  std::uint64_t stamp = node_info(parity)->changed_at;
  // 2 % 2 is 0 again, so the derived node keeps its changed_at and the effect does not run.
  // Writing 3 below gives 1, and the effect sees the new value.
  s.set(2);
  drain_effects();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(node_info(parity)->changed_at, stamp);
  // Signal, derived node and effect took indices 1, 2 and 3 in that order, so this key is the
  // effect. It has to end up Clean although it was not run again.
  EXPECT_EQ(node_info(NodeKey{1, 3})->state, NodeState::Clean);
  s.set(3);
  drain_effects();
  EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

TEST_F(Tracking, DerivedNodeWithoutEqualityAlwaysChanges) {
  auto s = Signal<int>::create(0);
  NodeKey parity = create_derived(
      qor::share_fn<CellRef()>([s] { return make_cell<int>(s.get() % 2); }), nullptr);
  int runs = 0;
  Effect::create([parity, &runs] {
    track(parity);
    ++runs;
  });
  // The parity is 0 both before and after, but without an equality function every recomputation
  // counts as a change, so the effect runs again.
  s.set(2);
  drain_effects();
  EXPECT_EQ(runs, 2);
}

TEST_F(Tracking, MarkingWalksLongChainsWithoutRecursion) {
  auto s = Signal<int>::create(0);
  NodeKey previous = s.key;
  for (int i = 0; i < 2000; ++i) {
    // Each body needs its own copy of the key before it, since previous moves on to the new node
    // in the same statement.
    NodeKey from = previous;
    previous = create_derived(qor::share_fn<CellRef()>([from] {
                                track(from);
                                return make_cell<int>(0);
                              }),
                              nullptr);
  }
  int runs = 0;
  Effect::create([previous, &runs] {
    track(previous);
    ++runs;
  });
  s.set(1);
  // The signal has index 1, the 2000 derived nodes 2 to 2001, and the effect 2002. It is already
  // queued here, so the write itself walked the whole chain before any drain.
  EXPECT_TRUE(node_info(NodeKey{1, 2002})->queued);
  drain_effects();
  EXPECT_EQ(runs, 2);
}

// A derived reader in the middle of a signal's readers: the effects behind it are queued while the
// signal's own readers are, and the queue grows under the walk. Every effect is queued once and
// the queue keeps creation order on both sides of the derived node.
TEST_F(Tracking, WriteQueuesTheReadersAroundADerivedReaderOnceAndInOrder) {
  auto s = Signal<int>::create(0);
  auto trace = test_support::make_trace();
  std::vector<std::string> expected;
  auto reader_of = [&](NodeKey key, std::string name) {
    // Names are noted in creation order, which makes this list the expected order of the drain.
    expected.push_back(name);
    Effect::create([key, name, trace] {
      Signal<int>(key, qor::SourceLocation::current()).get();
      trace->push_back(name);
    });
  };
  for (int i = 0; i < 20; ++i) reader_of(s.key, "s" + std::to_string(i));
  NodeKey next = create_derived(
      qor::share_fn<CellRef()>([s] { return make_cell<int>(s.get() + 1); }), nullptr);
  for (int i = 0; i < 40; ++i) reader_of(next, "d" + std::to_string(i));
  for (int i = 20; i < 40; ++i) reader_of(s.key, "s" + std::to_string(i));
  // Each effect has already logged its name once when it was created, so those entries must go
  // before the write.
  trace->clear();
  s.set(1);
  // 20 readers before the derived node, 40 behind it and 20 after it make 80; the derived node
  // itself is not counted.
  EXPECT_EQ(runtime_info().pending_effects, 80u);
  drain_effects();
  EXPECT_EQ(*trace, expected);
}

// end_tracking: what a run reads after it is no dependency, on first runs and re-runs, through the
// inline read (get) and the out-of-line one (track).
TEST_F(Tracking, EndTrackingKeepsEarlierReadsAndDropsLaterOnes) {
  auto a = Signal<int>::create(0);
  auto b = Signal<int>::create(0);
  auto trigger = Trigger::create();
  int runs = 0;
  auto effect = Effect::create([a, b, trigger, &runs] {
    ++runs;
    a.get();
    end_tracking();
    b.get();
    trigger.track();
    // a was recorded before the cut, so reading it again here neither removes that edge nor adds
    // another.
    a.get();
  });
  // Used after the first run and after the re-run, so that both are held to the same edges. The
  // depth check shows that ending tracking leaves nothing behind once the run is over.
  auto expect_only_a = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(node_info(effect.key)->sources, std::vector<NodeKey>{a.key});
    EXPECT_EQ(node_info(b.key)->subscriber_count, 0u);
    EXPECT_EQ(node_info(trigger.key)->subscriber_count, 0u);
    EXPECT_EQ(runtime_info().observer_depth, 0u);
  };
  expect_only_a("first run");
  // Neither b nor the trigger has the effect as a subscriber, so the drain finds nothing to run
  // and the count stays at 1.
  b.set(1);
  trigger.notify();
  drain_effects();
  EXPECT_EQ(runs, 1);
  a.set(1);
  drain_effects();
  EXPECT_EQ(runs, 2);
  expect_only_a("re-run");
}

TEST_F(Tracking, EndTrackingHoldsForItsRunOnly) {
  auto cut = Signal<bool>::create(false);
  auto b = Signal<int>::create(0);
  int runs = 0;
  auto effect = Effect::create([cut, b, &runs] {
    ++runs;
    // cut is read before tracking can end, so its edge is there in every run and the next write to
    // cut always reaches the effect.
    if (cut.get()) end_tracking();
    b.get();
  });
  struct Step {
    const char* name;
    bool cut;
    std::vector<NodeKey> sources;
  };
  const std::vector<Step> steps = {
      {"ended: the re-run drops the edge it had", true, {cut.key}},
      {"tracked again from the start", false, {cut.key, b.key}},
      {"ended once more", true, {cut.key}},
  };
  // The first run had cut at false and recorded both edges. The steps then drop the edge to b,
  // bring it back and drop it again, each time through a re-run started by cut.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    cut.set(step.cut);
    drain_effects();
    EXPECT_EQ(node_info(effect.key)->sources, step.sources);
    int before = runs;
    // b gets a new value in each step. The effect runs once more if this run tracked b and not at
    // all if tracking had ended before the read.
    b.set(b.get_untracked() + 1);
    drain_effects();
    EXPECT_EQ(runs - before, step.cut ? 0 : 1);
  }
}

// No signal is written in this test, so the edges checked in each block come from first runs.
TEST_F(Tracking, EndTrackingStaysWithTheRunThatCalledIt) {
  auto a = Signal<int>::create(0);
  auto b = Signal<int>::create(0);
  auto c = Signal<int>::create(0);
  auto d = Signal<int>::create(0);
  {
    SCOPED_TRACE("an effect created after the call tracks its own reads");
    NodeKey inner;
    auto outer = Effect::create([&] {
      a.get();
      end_tracking();
      // The inner effect is created after the outer run stopped tracking, yet it records b as its
      // own source. The outer one still ignores c afterwards.
      inner = Effect::create([b] { b.get(); }).key;
      c.get();
    });
    EXPECT_EQ(node_info(inner)->sources, std::vector<NodeKey>{b.key});
    EXPECT_EQ(node_info(outer.key)->sources, std::vector<NodeKey>{a.key});
    EXPECT_EQ(node_info(c.key)->subscriber_count, 0u);
  }
  {
    SCOPED_TRACE("a call in an inner effect leaves the outer one tracking");
    NodeKey inner;
    auto outer = Effect::create([&] {
      a.get();
      inner = Effect::create([b, c] {
                b.get();
                end_tracking();
                c.get();
              }).key;
      d.get();
    });
    EXPECT_EQ(node_info(inner)->sources, std::vector<NodeKey>{b.key});
    // d is read after the inner effect has ended its own tracking, and the outer effect still
    // records it.
    EXPECT_EQ(node_info(outer.key)->sources, (std::vector<NodeKey>{a.key, d.key}));
  }
  {
    SCOPED_TRACE("a call in a derived body leaves its reader tracking");
    NodeKey derived = create_derived(qor::share_fn<CellRef()>([a, b] {
                                       int value = a.get();
                                       // The cut applies to the derived node alone: it keeps a and
                                       // loses b, while the effect that reads it goes on to record
                                       // d.
                                       end_tracking();
                                       return make_cell<int>(value + b.get());
                                     }),
                                     nullptr);
    auto reader = Effect::create([derived, d] {
      track(derived);
      d.get();
    });
    EXPECT_EQ(node_info(derived)->sources, std::vector<NodeKey>{a.key});
    EXPECT_EQ(node_info(reader.key)->sources, (std::vector<NodeKey>{derived, d.key}));
  }
}

TEST_F(Tracking, EndTrackingOutsideATrackedRunChangesNothing) {
  // No run is being tracked here, so the call must leave the depth at 0 and not affect the effect
  // created later.
  end_tracking();
  EXPECT_EQ(runtime_info().observer_depth, 0u);
  auto a = Signal<int>::create(0);
  auto b = Signal<int>::create(0);
  auto effect = Effect::create([a, b] {
    // Inside untracked the effect is not the observer, so the call does not end its tracking, and
    // both reads after it are recorded.
    untracked([] { end_tracking(); });
    a.get();
    b.get();
  });
  EXPECT_EQ(node_info(effect.key)->sources, (std::vector<NodeKey>{a.key, b.key}));
  EXPECT_EQ(runtime_info().observer_depth, 0u);
}

}  // namespace
}  // namespace qor_reactive::tracking_test
