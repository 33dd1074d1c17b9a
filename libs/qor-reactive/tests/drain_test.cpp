#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qor/panic.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_reactive/tracking.hpp"
#include "qor_testing/capture_log.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive::drain_test {
namespace {

using EffectDrain = test_support::ReactiveTest;
using test_support::make_trace;

TEST_F(EffectDrain, RunsByPriorityThenOwnerLevelThenAge) {
  auto s = Signal<int>::create(0);
  auto trace = make_trace();
  OwnerKey child = create_child_owner();
  with_owner(child, [&] {
    Effect::create([s, trace] {
      s.get();
      trace->push_back("X");
    });
  });
  Effect::create([s, trace] {
    s.get();
    trace->push_back("Y");
  });
  Effect::sync([s] { return s.get(); }, [trace](int) { trace->push_back("Z"); });
  trace->clear();
  s.set(1);
  drain_effects();
  EXPECT_EQ(*trace, (std::vector<std::string>{"Z", "Y", "X"}));
  // The same order when the queue was filled in another order.
  trace->clear();
  batch([&] {
    s.set(2);
    s.set(3);
  });
  EXPECT_EQ(*trace, (std::vector<std::string>{"Z", "Y", "X"}));
}

TEST_F(EffectDrain, SortsAQueueFilledByManyWrites) {
  std::vector<Signal<int>> signals;
  auto trace = make_trace();
  for (int i = 0; i < 6; ++i) {
    auto s = Signal<int>::create(0);
    signals.push_back(s);
    Effect::create([s, trace, i] {
      s.get();
      trace->push_back(std::to_string(i));
    });
  }
  trace->clear();
  batch([&] {
    for (int i : {3, 0, 5, 1, 4, 2}) signals[static_cast<std::size_t>(i)].set(1);
  });
  EXPECT_EQ(*trace, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

TEST_F(EffectDrain, SelfFeedingEffectStopsAtTheReRunCap) {
  qor_testing::CaptureLog log;
  auto s = Signal<int>::create(0);
  int runs = 0;
  auto at = qor::SourceLocation::current();
  Effect::create(
      [s, &runs] {
        int v = s.get();
        ++runs;
        s.set(v + 1);
      },
      at);
  runs = 0;
  drain_effects();
  EXPECT_EQ(runs, 100);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{fmt::format(
                "WARN  qor_reactive: qor-reactive: effect created at {} exceeded the re-run cap; "
                "skipping it for the rest of this drain (the next source write re-arms it)",
                at)}));
  // Skipped, clean and unqueued: a later write runs it again.
  EXPECT_FALSE(node_info(NodeKey{1, 2})->queued);
  s.set(0);
  drain_effects();
  EXPECT_EQ(runs, 200);
}

TEST_F(EffectDrain, TurnEndWritesStopAfterEightRounds) {
  qor_testing::CaptureLog log;
  auto s = Signal<int>::create(0);
  int runs = 0;
  int callbacks = 0;
  Effect::create([s, &runs] {
    s.get();
    ++runs;
  });
  add_turn_end_callback(qor::share_fn<void()>([s, &callbacks] {
    ++callbacks;
    s.set(callbacks);
  }));
  runs = 0;
  s.set(100);
  drain_effects();
  EXPECT_EQ(runs, 8);
  EXPECT_EQ(callbacks, 8);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "WARN  qor_reactive: qor-reactive: turn-end callbacks still scheduling "
                "work after 8 rounds; deferring the rest to the next turn"}));
  // The rest stays queued for the next drain.
  EXPECT_EQ(runtime_info().pending_effects, 1u);
  EXPECT_FALSE(runtime_info().draining);
}

TEST_F(EffectDrain, EmptyDrainStillRunsTurnEndCallbacksOnce) {
  auto trace = make_trace();
  add_turn_end_callback(qor::share_fn<void()>([trace] { trace->push_back("persistent"); }));
  batch([&] { EXPECT_FALSE(defer_to_turn_end([trace] { trace->push_back("once"); })); });
  EXPECT_EQ(*trace, (std::vector<std::string>{"once", "persistent"}));
  drain_effects();
  EXPECT_EQ(*trace, (std::vector<std::string>{"once", "persistent", "persistent"}));
}

TEST_F(EffectDrain, DrainInsideAnEffectReturnsAtOnce) {
  auto s = Signal<int>::create(0);
  auto other = Signal<int>::create(0);
  int other_runs = 0;
  Effect::create([other, &other_runs] {
    other.get();
    ++other_runs;
  });
  Effect::create([s, other] {
    if (s.get() == 1) {
      other.set(1);
      drain_effects();  // refused: the effect queued above runs after this one, not inside it
      EXPECT_TRUE(node_info(NodeKey{1, 3})->queued);
    }
  });
  s.set(1);
  drain_effects();
  EXPECT_EQ(other_runs, 2);
}

TEST_F(EffectDrain, EffectDisposedWhileQueuedNeverRuns) {
  qor_testing::CaptureLog log;
  auto s = Signal<int>::create(0);
  OwnerKey scope = create_child_owner();
  int runs = 0;
  with_owner(scope, [&] {
    Effect::create([s, &runs] {
      s.get();
      ++runs;
    });
  });
  s.set(1);
  dispose_owner(scope);
  drain_effects();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(EffectDrain, EffectDisposedByAnEarlierEffectOfTheSameListIsPassedOver) {
  auto s = Signal<int>::create(0);
  OwnerKey scope = create_child_owner();
  int late_runs = 0;
  Effect::sync([s] { return s.get(); },
               [scope](int v) {
                 if (v == 1) dispose_owner(scope);
               });
  with_owner(scope, [&] {
    Effect::create([s, &late_runs] {
      s.get();
      ++late_runs;
    });
  });
  s.set(1);
  drain_effects();
  EXPECT_EQ(late_runs, 1);
}

TEST_F(EffectDrain, ResetDropsOneShotCallbacksAndRestoresTheRoot) {
  auto s = Signal<int>::create(0);
  OwnerKey scope = create_child_owner();
  int ran = 0;
  batch([&] {
    defer_to_turn_end([&ran] { ++ran; });
    set_current_owner(scope);
    s.set(1);
    reset_runtime();
  });
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(current_owner(), root_owner());
  EXPECT_EQ(runtime_info().turn_end_once, 0u);
  EXPECT_EQ(runtime_info().batch_depth, 0u);
  EXPECT_FALSE(runtime_info().drain_scheduled);
}

TEST_F(EffectDrain, WriteAfterResetRequestsADrain) {
  auto calls = count_drain_requests();
  auto s = Signal<int>::create(0);
  s.set(1);
  EXPECT_EQ(*calls, 1);
  reset_runtime();
  s.set(2);
  EXPECT_EQ(*calls, 2);
}

// After a contained panic, effects the panic left queued must follow state again.
TEST_F(EffectDrain, ResetReArmsEffectsLeftQueuedByAPanickingBatch) {
  auto s = Signal<int>::create(0);
  std::vector<int> seen;
  Effect::create([s, &seen] { seen.push_back(s.get()); });
  EXPECT_THROW(batch([&] {
                 s.set(1);
                 throw std::runtime_error("handler failed");
               }),
               std::runtime_error);
  reset_runtime();
  s.set(2);
  drain_effects();
  EXPECT_EQ(seen, (std::vector<int>{0, 2}));
}

TEST_F(EffectDrain, ResetReArmsEffectsLeftInAListInterruptedByAPanic) {
  auto s = Signal<int>::create(0);
  std::vector<int> seen;
  Effect::sync([s] { return s.get(); },
               [](int v) {
                 if (v == 1) throw qor::Panic("apply failed");
               });
  Effect::create([s, &seen] { seen.push_back(s.get()); });
  s.set(1);
  EXPECT_THROW(drain_effects(), qor::Panic);
  drain_effects();  // refused until the reset
  EXPECT_EQ(seen, (std::vector<int>{0}));
  reset_runtime();
  s.set(2);
  drain_effects();
  EXPECT_EQ(seen, (std::vector<int>{0, 2}));
  EXPECT_EQ(runtime_info().observer_depth, 0u);
}

// A body that resets the runtime ends the list it was taken from: the effects after it do not
// run on that write, and follow the next one.
TEST_F(EffectDrain, ResetInsideARunEndsItsListAndReArmsTheRest) {
  auto s = Signal<int>::create(0);
  auto trace = make_trace();
  Effect::create([s, trace] {
    int v = s.get();
    trace->push_back(fmt::format("A{}", v));
    if (v == 1) reset_runtime();
  });
  for (const char* name : {"B", "C"}) {
    Effect::create([s, trace, name] { trace->push_back(fmt::format("{}{}", name, s.get())); });
  }
  trace->clear();
  s.set(1);
  drain_effects();
  EXPECT_EQ(*trace, (std::vector<std::string>{"A1"}));
  EXPECT_EQ(runtime_info().observer_depth, 0u);
  trace->clear();
  s.set(2);
  drain_effects();
  EXPECT_EQ(*trace, (std::vector<std::string>{"A2", "B2", "C2"}));
}

// A body that throws the thread's whole state away ends the drain; the next runtime starts clean.
TEST_F(EffectDrain, BodyThatResetsTheThreadStateEndsTheDrain) {
  auto s = Signal<int>::create(0);
  auto trace = make_trace();
  Effect::create([s, trace] {
    int v = s.get();
    trace->push_back(fmt::format("A{}", v));
    if (v == 1) qor::reset_thread_state_for_tests();
  });
  Effect::create([s, trace] { trace->push_back(fmt::format("B{}", s.get())); });
  trace->clear();
  s.set(1);
  drain_effects();
  EXPECT_EQ(*trace, (std::vector<std::string>{"A1"}));
  EXPECT_EQ(runtime_info().observer_depth, 0u);
  auto fresh = Signal<int>::create(0);
  Effect::create([fresh, trace] { trace->push_back(fmt::format("F{}", fresh.get())); });
  fresh.set(1);
  drain_effects();
  EXPECT_EQ(*trace, (std::vector<std::string>{"A1", "F0", "F1"}));
}

TEST_F(EffectDrain, WriteBeforeTheHookIsInstalledIsRequestedOnInstallation) {
  auto s = Signal<int>::create(0);
  int runs = 0;
  Effect::create([s, &runs] {
    s.get();
    ++runs;
  });
  s.set(1);
  EXPECT_TRUE(runtime_info().drain_scheduled);
  auto calls = count_drain_requests();
  EXPECT_EQ(*calls, 1);
  drain_effects();
  EXPECT_EQ(runs, 2);
  s.set(2);
  EXPECT_EQ(*calls, 2);
}

// The hook is handed out of the runtime for its call: whatever the call does to the installed
// hook must hold afterwards, and a request made inside the call still reaches the hook.
TEST_F(EffectDrain, HookChangesMadeDuringItsOwnCallHold) {
  auto s = Signal<int>::create(0);
  Effect::create([s] { s.get(); });
  auto trace = make_trace();
  // Replaced by a second hook from inside its call: the second one is asked at once (a drain is
  // due) and serves the next request.
  install_drain_request_hook(qor::share_fn<void()>([trace] {
    trace->push_back("first");
    install_drain_request_hook(qor::share_fn<void()>([trace] { trace->push_back("second"); }));
  }));
  s.set(1);
  drain_effects();
  s.set(2);
  drain_effects();
  EXPECT_EQ(*trace, (std::vector<std::string>{"first", "second", "second"}));
  // Removed from inside its call: no hook comes back.
  trace->clear();
  install_drain_request_hook(qor::share_fn<void()>([trace] {
    trace->push_back("removing");
    install_drain_request_hook(nullptr);
  }));
  s.set(3);
  drain_effects();
  s.set(4);
  drain_effects();
  EXPECT_EQ(*trace, (std::vector<std::string>{"removing"}));
  // Draining and writing again inside its call: the new request reaches it there, and it stays
  // installed for the next one.
  trace->clear();
  auto calls = std::make_shared<int>(0);
  auto inside = std::make_shared<bool>(false);
  install_drain_request_hook(qor::share_fn<void()>([trace, calls, inside, s] {
    const int call = ++*calls;
    trace->push_back(fmt::format("request {}{}", call, *inside ? " inside" : ""));
    if (call != 1) return;
    *inside = true;
    drain_effects();
    s.set(100);
    *inside = false;
  }));
  s.set(5);
  drain_effects();
  s.set(6);
  EXPECT_EQ(*trace, (std::vector<std::string>{"request 1", "request 2 inside", "request 3"}));
  // Tearing the thread's state down from inside its call leaves the fresh runtime without it.
  trace->clear();
  install_drain_request_hook(qor::share_fn<void()>([trace] {
    trace->push_back("reset");
    qor::reset_thread_state_for_tests();
  }));
  drain_effects();
  s.set(7);
  EXPECT_EQ(*trace, (std::vector<std::string>{"reset"}));
  auto fresh = Signal<int>::create(0);
  Effect::create([fresh] { fresh.get(); });
  fresh.set(1);
  EXPECT_EQ(*trace, (std::vector<std::string>{"reset"}));
  EXPECT_TRUE(runtime_info().drain_scheduled);
}

// A round runs the persistent callbacks registered when it began: one removed by an earlier
// callback of the round still runs in it, one added runs from the next round on.
TEST_F(EffectDrain, TurnEndCallbacksChangedDuringARoundApplyFromTheNext) {
  auto trace = make_trace();
  std::uint64_t second = 0;
  bool changed = false;
  add_turn_end_callback(qor::share_fn<void()>([trace, &second, &changed] {
    trace->push_back("first");
    if (changed) return;
    changed = true;
    remove_turn_end_callback(second);
    add_turn_end_callback(qor::share_fn<void()>([trace] { trace->push_back("added"); }));
  }));
  second = add_turn_end_callback(qor::share_fn<void()>([trace] { trace->push_back("second"); }));
  drain_effects();
  EXPECT_EQ(*trace, (std::vector<std::string>{"first", "second"}));
  trace->clear();
  drain_effects();
  EXPECT_EQ(*trace, (std::vector<std::string>{"first", "added"}));
  EXPECT_EQ(runtime_info().turn_end_persistent, 2u);
}

TEST_F(EffectDrain, FlushDrainsInsideABatchAndKeepsItsDepth) {
  auto s = Signal<int>::create(0);
  int runs = 0;
  Effect::create([s, &runs] {
    s.get();
    ++runs;
  });
  batch([&] {
    s.set(1);
    flush_effects();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(runtime_info().batch_depth, 1u);
  });
  EXPECT_EQ(runs, 2);
}

bool same_int(ValueCell& a, ValueCell& b) { return *a.get_if<int>() == *b.get_if<int>(); }

// The drain hands one observer entry from run to run; a step that makes no run (a stale key, an
// effect whose derived source kept its value) or that runs through the slow path must leave
// neither the next run observing for another nor the observer beneath the drain (here an effect's
// first run, which drains inside) changed.
TEST_F(EffectDrain, EachRunObservesItselfWhateverTheStepBeforeIt) {
  auto s = Signal<int>::create(0);
  auto t = Signal<int>::create(0);
  auto late = Signal<int>::create(0);
  NodeKey parity = create_derived(
      qor::share_fn<CellRef()>([s] { return make_cell<int>(s.get() % 2); }), &same_int);
  // Three owners of one level, so that a list runs in creation order.
  OwnerKey checked_scope = create_child_owner();
  OwnerKey gone_scope = create_child_owner();
  OwnerKey plain_scope = create_child_owner();
  int checked_runs = 0;
  std::vector<std::optional<NodeKey>> plain_observers;
  with_owner(checked_scope, [&] {
    Effect::create([parity, &checked_runs] {
      track(parity);
      ++checked_runs;
    });
  });
  with_owner(gone_scope, [&] { Effect::create([s] { s.get(); }); });
  NodeKey plain = with_owner(plain_scope, [&] {
    return Effect::create([s, t, &plain_observers] {
             s.get();
             t.get();
             plain_observers.push_back(current_observer());
           })
        .key;
  });
  plain_observers.clear();

  int outer_runs = 0;
  auto outer = Effect::create([&] {
    if (outer_runs++ == 0) {
      s.set(2);  // parity keeps its value: the checked effect is passed over
      dispose_owner(gone_scope);
      drain_effects();
      EXPECT_EQ(checked_runs, 1);
      s.set(3);  // parity changes: the checked effect runs through the slow path
      drain_effects();
      EXPECT_EQ(checked_runs, 2);
    }
    late.get();
  });
  EXPECT_EQ(node_info(outer.key)->sources, (std::vector<NodeKey>{late.key}));
  t.set(1);  // read after s: still an edge of the plain effect
  late.set(1);
  drain_effects();
  EXPECT_EQ(outer_runs, 2);
  EXPECT_EQ(plain_observers, (std::vector<std::optional<NodeKey>>(3, plain)));
  EXPECT_EQ(current_observer(), std::nullopt);
  EXPECT_EQ(runtime_info().observer_depth, 0u);
}

TEST_F(EffectDrain, EffectCreationRunsOnceWithTheNewEffectObserving) {
  auto s = Signal<int>::create(1);
  int runs = 0;
  auto effect = Effect::create([s, &runs] {
    EXPECT_EQ(current_observer(), std::optional<NodeKey>(NodeKey{1, 2}));
    s.get();
    ++runs;
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(current_observer(), std::nullopt);
  EXPECT_EQ(node_info(effect.key)->computed_at, 1u);
  EXPECT_EQ(runtime_info().clock, 2u);
}

}  // namespace
}  // namespace qor_reactive::drain_test
