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
    trigger.track();
    ++runs;
  });
  EXPECT_EQ(node_info(trigger.key)->subscriber_count, 1u);
  auto calls = count_drain_requests();
  trigger.notify();
  trigger.notify();
  EXPECT_EQ(*calls, 1);
  drain_effects();
  EXPECT_EQ(runs, 2);
}

TEST_F(Tracking, DisposedTriggerIsRecordedOnceWhoeverNotifies) {
  OwnerKey scope = create_child_owner();
  auto trigger = with_owner(scope, [] { return Trigger::create(); });
  dispose_owner(scope);
  for (int i = 0; i < 3; ++i) trigger.notify();
  Trigger copy = trigger;
  copy.notify();
  EXPECT_EQ(runtime_info().disposed_writes, 1u);
}

TEST_F(Tracking, AWriteDuringABatchRequestsNothing) {
  auto s = Signal<int>::create(0);
  auto calls = count_drain_requests();
  batch([&] {
    s.set(1);
    EXPECT_FALSE(runtime_info().drain_scheduled);
  });
  EXPECT_EQ(*calls, 0);
}

TEST_F(Tracking, AnEffectReadingWhatItWritesIsQueuedByTheWrite) {
  auto s = Signal<int>::create(0);
  auto effect = Effect::create([s] {
    if (s.get() == 0) s.set(1);
  });
  EXPECT_TRUE(node_info(effect.key)->queued);
  drain_effects();
  EXPECT_EQ(s.get(), 1);
}

bool same_int(ValueCell& a, ValueCell& b) { return *a.get_if<int>() == *b.get_if<int>(); }

TEST_F(Tracking, DerivedNodeWithAnEqualValueStopsThePropagation) {
  auto s = Signal<int>::create(0);
  NodeKey parity = create_derived(
      qor::share_fn<CellRef()>([s] { return make_cell<int>(s.get() % 2); }), &same_int);
  int runs = 0;
  std::vector<int> seen;
  Effect::create([parity, &runs, &seen] {
    ++runs;
    seen.push_back(Signal<int>(parity, qor::SourceLocation::current()).get());
  });
  std::uint64_t stamp = node_info(parity)->changed_at;
  s.set(2);
  drain_effects();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(node_info(parity)->changed_at, stamp);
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
  s.set(2);
  drain_effects();
  EXPECT_EQ(runs, 2);
}

TEST_F(Tracking, MarkingWalksLongChainsWithoutRecursion) {
  auto s = Signal<int>::create(0);
  NodeKey previous = s.key;
  for (int i = 0; i < 2000; ++i) {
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
  EXPECT_TRUE(node_info(NodeKey{1, 2002})->queued);
  drain_effects();
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace qor_reactive::tracking_test
