/*
 * Checks how a batch holds effects back and what its end does with them. The tests write signals
 * read by counting or tracing effects, then compare the counts before and after the batch closes.
 * An effect runs once when created, so a count of 1 is the baseline and 2 means one further run.
 * The last two tests follow posted tasks and drain requests to a host loop, with the posters
 * installed before the loop is used.
 */
#include <stdexcept>
#include <string>

#include "qor/panic.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/manual_loop.hpp"
#include "qor_testing/reactive_posters.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive::batch_test {
namespace {

using Batches = test_support::ReactiveTest;

TEST_F(Batches, ThreeWritesRunTheEffectOnceAtTheEnd) {
  auto a = Signal<int>::create(0);
  auto b = Signal<int>::create(0);
  int runs = 0;
  Effect::create([=, &runs] {
    a.get();
    b.get();
    ++runs;
  });
  auto calls = count_drain_requests();
  batch([&] {
    a.set(1);
    b.set(1);
    a.set(2);
    // Three writes have queued the effect, yet it waits for the batch to close and then runs once,
    // giving 2 and not 4.
    EXPECT_EQ(runs, 1);
  });
  EXPECT_EQ(runs, 2);
  // The batch's end drained by itself, so the hook was never asked.
  EXPECT_EQ(*calls, 0);
  EXPECT_FALSE(runtime_info().drain_scheduled);
}

TEST_F(Batches, OnlyTheOutermostEndDrains) {
  auto s = Signal<int>::create(0);
  int runs = 0;
  Effect::create([=, &runs] {
    s.get();
    ++runs;
  });
  batch([&] {
    // The inner end takes the depth from 2 to 1 and leaves the write queued.
    batch([&] { s.set(1); });
    EXPECT_EQ(runs, 1);
  });
  EXPECT_EQ(runs, 2);
}

TEST_F(Batches, EndDrainsOnlyWhenSomethingWaits) {
  int turn_ends = 0;
  add_turn_end_callback(qor::share_fn<void()>([&turn_ends] { ++turn_ends; }));
  // Even an empty drain would call the persistent callback, so a count of 0 shows that this end
  // skipped the drain.
  batch([] {});
  EXPECT_EQ(turn_ends, 0);
  bool deferred_ran = false;
  // False means the callback was kept; that alone makes the batch's end drain.
  batch([&] { EXPECT_FALSE(defer_to_turn_end([&] { deferred_ran = true; })); });
  EXPECT_TRUE(deferred_ran);
  EXPECT_EQ(turn_ends, 1);
}

TEST_F(Batches, DeferOutsideABatchAnswersTrueAndKeepsNothing) {
  bool ran = false;
  EXPECT_TRUE(defer_to_turn_end([&ran] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(runtime_info().turn_end_once, 0u);
}

TEST_F(Batches, PanicInsideABatchRestoresTheDepthAndKeepsTheQueue) {
  auto s = Signal<int>::create(0);
  int runs = 0;
  Effect::create([=, &runs] {
    s.get();
    ++runs;
  });
  batch([&] {
    // The throw is caught inside the outer batch, which therefore still ends normally and drains
    // what the inner one queued.
    EXPECT_THROW(batch([&] {
                   s.set(1);
                   throw std::runtime_error("handler failed");
                 }),
                 std::runtime_error);
    EXPECT_EQ(runtime_info().batch_depth, 1u);
  });
  EXPECT_EQ(runtime_info().batch_depth, 0u);
  EXPECT_EQ(runs, 2);  // drained by the outer batch's end
}

TEST_F(Batches, BatchEndingInsideAnEffectLeavesItToTheRunningDrain) {
  auto s = Signal<int>::create(0);
  auto t = Signal<int>::create(0);
  std::vector<std::string> trace;
  Effect::create([=, &trace] {
    if (s.get() == 1) {
      // This batch closes while a drain is running. Draining on the spot would put "reader" ahead
      // of "writer done".
      batch([&] { t.set(1); });
      trace.push_back("writer done");
    }
  });
  Effect::create([=, &trace] {
    if (t.get() == 1) trace.push_back("reader");
  });
  s.set(1);
  drain_effects();
  EXPECT_EQ(trace, (std::vector<std::string>{"writer done", "reader"}));
}

TEST_F(Batches, PostingNeedsTheInstalledPosters) {
  if (!main_poster_installed()) {
    try {
      post_main_task([] {});
      FAIL();
    } catch (const qor::Panic& panic) {
      EXPECT_STREQ(panic.what(), "qor-reactive: no main poster installed (backend not started)");
    }
    try {
      post_main_task_after(10, [] {});
      FAIL();
    } catch (const qor::Panic& panic) {
      EXPECT_STREQ(panic.what(), "qor-reactive: no delayed poster installed (backend not started)");
    }
    EXPECT_FALSE(try_post_main_task([] {}));
  }
  qor_testing::install_reactive_posters();
  EXPECT_TRUE(main_poster_installed());
  qor_testing::ManualLoop loop;
  std::vector<std::string> trace;
  // Posted first but due at 5, so run_until_idle leaves it waiting until the loop's time is
  // advanced.
  post_main_task_after(5, [&trace] { trace.push_back("late"); });
  post_main_task([&trace] { trace.push_back("soon"); });
  EXPECT_TRUE(try_post_main_task([&trace] { trace.push_back("also soon"); }));
  loop.run_until_idle();
  EXPECT_EQ(trace, (std::vector<std::string>{"soon", "also soon"}));
  loop.advance(5);
  EXPECT_EQ(trace, (std::vector<std::string>{"soon", "also soon", "late"}));
}

TEST_F(Batches, HostHookPostsAnIdleDrain) {
  qor_testing::install_reactive_posters();
  qor_testing::ManualLoop loop;
  install_drain_request_hook(
      qor::share_fn<void()>([] { post_main_task([] { drain_effects(); }); }));
  auto s = Signal<int>::create(0);
  int runs = 0;
  Effect::create([=, &runs] {
    s.get();
    ++runs;
  });
  s.set(1);
  // A drain is already requested, so the hook stays quiet and one task serves both writes.
  s.set(2);
  EXPECT_EQ(loop.pending(), 1u);
  loop.run_until_idle();
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace qor_reactive::batch_test
