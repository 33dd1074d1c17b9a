/*
 * Checks the two layers behind animation frames: a table of one-shot callbacks with counting ids,
 * and a registry in which the timelines of a node share one tick request. A request gets a
 * generation, asks the hook for a tick and stores the guard it returns; a delivery must then carry
 * the same generation. Advancing a timeline turns frame times into a time and a delta, and a
 * generation of its own rejects calls from before a pause. The registry tests act as the driver
 * themselves, so the order request, deliver, end is theirs to keep.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frames/frame_state.hpp"
#include "qor/panic.hpp"
#include "qor_core/frames.hpp"
#include "qor_core/tree_handlers.hpp"
#include "tree_test_support.hpp"

namespace frames_test {
namespace {

using qor_core::FrameInfo;
using qor_core::NodeId;
using qor_core::Tree;

class FrameCallbacks : public qor_core_test::TreeFixture {};

TEST_F(FrameCallbacks, IdsCountFromOneAndEachCallbackRunsAtMostOnce) {
  std::vector<double> ran;
  auto record = [&](const FrameInfo& info) { ran.push_back(info.frame_time); };
  std::uint64_t first = qor_core::add_frame_callback(record);
  std::uint64_t second = qor_core::add_frame_callback(record);
  EXPECT_EQ(first, 1U);
  EXPECT_EQ(second, 2U);
  // The frame times tell the calls apart. 1.5 is the one run that counts; 2.5 would be a second
  // run of a used id, 3.5 a run after removal, and 4.5 an id that was never given out. The last
  // three are ignored without an error.
  qor_core::run_frame_callback_with(first, {std::nullopt, 1.5});
  qor_core::run_frame_callback_with(first, {std::nullopt, 2.5});
  qor_core::remove_frame_callback(second);
  qor_core::run_frame_callback_with(second, {std::nullopt, 3.5});
  qor_core::run_frame_callback_with(99, {std::nullopt, 4.5});
  EXPECT_EQ(ran, (std::vector<double>{1.5}));
}

TEST_F(FrameCallbacks, ACallbackMayRegisterTheNextOneWhileItRuns) {
  std::uint64_t next = 0;
  int runs = 0;
  std::uint64_t id = qor_core::add_frame_callback([&](const FrameInfo&) {
    ++runs;
    // Adds to the callback table in the middle of a run, so the table must not stay borrowed while
    // a callback is called.
    next = qor_core::add_frame_callback([&](const FrameInfo&) { ++runs; });
  });
  qor_core::run_frame_callback_with(id, {});
  EXPECT_EQ(next, id + 1);
  qor_core::run_frame_callback_with(next, {});
  EXPECT_EQ(runs, 2);
}

TEST_F(FrameCallbacks, ATickOnANodeWidgetIsAFrameCallbackItsGuardCanCancel) {
  NodeId label = native("qor.label");
  NodeId layout = plain();
  int runs = 0;
  qor_core::TickGuard guard = tree([&](Tree& t) {
    return qor_core::TreeHandlers(t).add_tick_callback(label, [&](const FrameInfo&) { ++runs; });
  });
  // A plain node has no widget to tick on. Its guard does nothing: neither this request nor its
  // cancelling appears in the calls below.
  qor_core::TickGuard inert = tree([&](Tree& t) {
    return qor_core::TreeHandlers(t).add_tick_callback(layout, [&](const FrameInfo&) { ++runs; });
  });
  std::move(inert).cancel();
  std::move(guard).cancel();
  // Id 1 belonged to the label's tick. Cancelling has removed the callback too, so a late frame
  // for that id finds nothing to run.
  qor_core::run_frame_callback_with(1, {});
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"create 2v1 qor.label", "tick 2v1 1", "cancel tick 1"}));
}

TEST_F(FrameCallbacks, APanickingCallbackIsContainedAtTheBoundary) {
  std::uint64_t id = qor_core::add_frame_callback([](const FrameInfo&) { qor::panic("boom"); });
  qor_core::run_frame_callback_guarded(id, {});
  std::uint64_t later = 0;
  {
    // The cell held: removing reports the conflict instead of unwinding into the caller.
    auto held = qor_core::frame_callbacks_state().borrow_mut();
    qor_core::remove_frame_callback_guarded(id);
  }
  later = qor_core::add_frame_callback([](const FrameInfo&) {});
  // Ids go on counting, so neither contained failure has upset the table.
  EXPECT_EQ(later, id + 1);
  EXPECT_EQ(
      log->lines(),
      (std::vector<std::string>{
          "ERROR qor_spec::ffi_guard: panic contained at an FFI boundary: boom",
          "ERROR qor_spec::ffi_guard: panic contained at an FFI boundary: already borrowed"}));
}

// Puts two timelines on one node and replaces the tick source with a hook that only keeps notes,
// so each test decides when a frame arrives.
class FrameRegistry : public qor_core_test::TreeFixture {
 protected:
  static constexpr NodeId kNode{1, 7};

  void SetUp() override {
    TreeFixture::SetUp();
    auto frames = qor_core::frame_registry_state().borrow_mut();
    // The hook captures `this`, so it must not be called once the fixture is gone. Its guard notes
    // the node only when it is cancelled; dropping it leaves no trace.
    frames->tick_hook = qor::share_fn<qor_core::TickGuard(NodeId, qor_core::TickRecord)>(
        [this](NodeId node, qor_core::TickRecord record) {
          hook_calls.push_back(record.generation);
          return qor_core::TickGuard([this, node] { cancelled.push_back(node); });
        });
    // Timeline 3 is entered before 2, so the ascending order of the delivered ticks does not come
    // from the order of insertion.
    frames->timelines[3] = qor_core::Timeline{false, 0, kNode, std::make_shared<int>(3), 0, true};
    frames->timelines[2] = qor_core::Timeline{false, 0, kNode, std::make_shared<int>(2), 0, true};
  }

  // Requests a tick as the frame driver does: the hook is called outside the registry.
  void request() {
    // No answer means there is nothing to ask for: a tick is pending, a delivered one has not
    // ended, or no timeline is left. Otherwise the guard must be stored, or nobody could withdraw
    // the request later.
    if (auto answer = qor_core::begin_frame_request(kNode)) {
      qor_core::store_frame_cancel(kNode, (*answer->first)(kNode, {kNode, answer->second}));
    }
  }

  std::vector<std::uint64_t> hook_calls;
  std::vector<NodeId> cancelled;
};

TEST_F(FrameRegistry, ANodeHasAtMostOnePendingTick) {
  request();
  request();
  EXPECT_EQ(hook_calls, (std::vector<std::uint64_t>{1}));
  EXPECT_FALSE(qor_core::deliver_frame(kNode, 0, 1.0).has_value()) << "stale generation";
  // The refused delivery above did not use up the pending tick, so the right generation still gets
  // through.
  auto ticks = qor_core::deliver_frame(kNode, 1, 1.0);
  ASSERT_TRUE(ticks.has_value());
  ASSERT_EQ(ticks->size(), 2U);
  EXPECT_EQ((*ticks)[0].timeline, 2U);
  EXPECT_EQ((*ticks)[1].timeline, 3U);
  request();  // still ticking
  EXPECT_EQ(hook_calls.size(), 1U);
  // Until this call the node counts as ticking and requests are held back. The next request then
  // gets generation 2.
  qor_core::end_frame_tick(kNode);
  request();
  EXPECT_EQ(hook_calls, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_TRUE(cancelled.empty()) << "a delivered tick's guard is dropped, not cancelled";
}

TEST_F(FrameRegistry, UnusableFrameTimesEndTheDeliveryWithoutTicking) {
  // A negative time, one that is not a number and a very large one are refused. Each round asks
  // again without calling `end_frame_tick`, so three hook calls show that the refusal itself
  // cleared the pending state.
  for (double time : {-1.0, std::nan(""), 1.9e19}) {
    request();
    std::uint64_t generation = hook_calls.back();
    EXPECT_FALSE(qor_core::deliver_frame(kNode, generation, time).has_value()) << time;
  }
  EXPECT_EQ(hook_calls.size(), 3U) << "no longer pending: each asks afresh";
}

TEST_F(FrameRegistry, TheFirstAdvanceAfterPauseAndResumeHasNoDelta) {
  // The generation passed here belongs to the timeline and starts at 0; it is not the one that
  // ticks carry.
  auto advance = [](std::uint64_t generation, double time) {
    return qor_core::advance_timeline(2, generation, time, std::nullopt);
  };
  // The first advance has no earlier time to measure from, so its delta is 0. The next gives 1.25
  // - 1.0 = 0.25, and going back to 1.0 is held at 1.25 with a delta of 0.
  EXPECT_EQ(advance(0, 1.0)->delta.count(), 0.0);
  EXPECT_EQ(advance(0, 1.25)->delta.count(), 0.25);
  auto earlier = advance(0, 1.0);
  EXPECT_EQ(earlier->time.count(), 1.25) << "raised to the last time";
  EXPECT_EQ(earlier->delta.count(), 0.0);

  request();
  // Answers the nodes whose requests are now to be withdrawn. Asking for the state that already
  // holds gives no answer at all, not an empty list.
  EXPECT_EQ(qor_core::set_frames_paused(true), (std::vector<NodeId>{kNode}));
  EXPECT_FALSE(qor_core::set_frames_paused(true).has_value());
  EXPECT_FALSE(advance(1, 5.0).has_value()) << "paused";
  ASSERT_TRUE(qor_core::take_frame_cancel(kNode).has_value());
  EXPECT_TRUE(qor_core::set_frames_paused(false).has_value());
  EXPECT_FALSE(advance(0, 5.0).has_value()) << "a generation from before the pause";
  // Over the pause and the resume the generation went from 0 to 2. The time jumped from 1.25 to
  // 5.0, but the delta is 0, so an animation does not leap by 3.75 after a pause.
  auto resumed = advance(2, 5.0);
  EXPECT_EQ(resumed->delta.count(), 0.0);
  EXPECT_EQ(advance(2, 5.5)->delta.count(), 0.5);
}

TEST_F(FrameRegistry, SecondTimesAreKeptOnlyWhenUsable) {
  auto second = [](double value) {
    // The second time is compared with the frame time 2.0: 3.0 is kept, while 1.0 and infinity are
    // left out. The advance itself succeeds in all three cases.
    return qor_core::advance_timeline(3, 0, 2.0, value)->second_time.has_value();
  };
  EXPECT_TRUE(second(3.0));
  EXPECT_FALSE(second(1.0));
  EXPECT_FALSE(second(std::numeric_limits<double>::infinity()));
}

TEST_F(FrameRegistry, StoppingTheLastTimelineWithdrawsTheRequest) {
  request();
  EXPECT_FALSE(qor_core::take_frame_cancel(kNode).has_value()) << "still animating";
  qor_core::stop_timeline(2, 1);  // another generation: ignored
  qor_core::stop_timeline(2, 0);
  qor_core::stop_timeline(3, 0);
  // The guard is handed out only now that no timeline of the node runs. The caller cancels it, as
  // taking it does not.
  std::optional<qor_core::TickGuard> guard = qor_core::take_frame_cancel(kNode);
  ASSERT_TRUE(guard.has_value());
  std::move(*guard).cancel();
  EXPECT_EQ(cancelled, (std::vector<NodeId>{kNode}));
  // Without timelines the request never reaches the hook, so the count stays at 1.
  request();
  EXPECT_EQ(hook_calls.size(), 1U);
}

TEST_F(FrameRegistry, RemovingANodeTakesItsTimelinesAndGuard) {
  request();
  // Hands the timelines and the guard to the caller and keeps neither. The tick that was already
  // asked for, generation 1, is then answered with nothing.
  qor_core::RemovedNodeFrames removed = qor_core::remove_node_frames(kNode);
  EXPECT_EQ(removed.timelines.size(), 2U);
  ASSERT_TRUE(removed.cancel.has_value());
  EXPECT_TRUE(qor_core::frame_registry_state().borrow()->timelines.empty());
  EXPECT_FALSE(qor_core::deliver_frame(kNode, 1, 1.0).has_value());
}

}  // namespace
}  // namespace frames_test
