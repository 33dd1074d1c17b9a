// The bridge between a server thread and the main loop: the test thread plays the main thread
// (it serves a manual loop), the bridge runs on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge_runner.hpp"
#include "executor/executor.hpp"
#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_testing/fake_automation_host.hpp"
#include "qor_testing/manual_loop.hpp"
#include "qor_testing/reactive_posters.hpp"
#include "qor_testing/scoped_env.hpp"

namespace bridge_test {
namespace {

namespace s = qor_script_protocol::step;
using Clock = std::chrono::steady_clock;
using qor_script_protocol::Response;
using qor_script_protocol::Step;
using qor_script_test::Deliverer;
using qor_script_test::Outcome;
using qor_script_test::through_bridge;
using std::chrono::milliseconds;

std::string line_of(const Response& reply) {
  std::string out;
  qor_script_protocol::write_response_json(reply, out);
  return out;
}

// Takes the seconds as text because the reply shows whole seconds: a wait of 0.2 s is written "0".
std::string stall_text(std::string_view seconds) {
  return "main thread did not respond within " + std::string(seconds) +
         "s — raise QOR_SCRIPT_MAIN_TIMEOUT_SECS if this machine is just slow";
}

// The test thread plays the main thread: look-ups and the hooks set on the host run on it while it
// serves `loop`, so the hooks may touch the host without locking.
class MainThreadBridge : public ::testing::Test {
 protected:
  // The installed slot takes ownership of the fake, and `host` is just a borrowed pointer for
  // setting up and counting. It must not be used once the thread's state has been reset.
  void SetUp() override {
    qor_testing::install_reactive_posters();
    auto fake = std::make_unique<qor_testing::FakeAutomationHost>();
    host = fake.get();
    qor_script::install_automation_host(std::move(fake));
  }
  // Clears what the case left on this thread, so the next one starts from its own SetUp.
  void TearDown() override { qor::reset_thread_state_for_tests(); }

  // Serves the loop for as long as the bridge works. Cases about a silent main thread call
  // through_bridge with a null loop instead.
  Outcome run(const Step& step) { return through_bridge(step, &loop); }

  qor_testing::ManualLoop loop;
  qor_testing::FakeAutomationHost* host = nullptr;
};

// The item is there from the start, so a single look-up settles the step. `fast_animations` is
// part of the line because the step ran on the main thread; the stall and start-up replies below
// come without it.
TEST_F(MainThreadBridge, ASuccessComesBackWithEvidenceAndMotionState) {
  host->add("item_list");
  const Outcome outcome = run(s::WaitFor{"item_list", {}});
  EXPECT_EQ(line_of(outcome.reply),
            R"({"id_evidence":[{"family":"item_list","class":"observed"}],"ok":true,)"
            R"("retryable":false,"screenshot_unsupported":false,"fast_animations":false})");
  EXPECT_EQ(host->finds, 1);
  // The main thread writes the reply it made: the client need not wait for the server thread.
  EXPECT_EQ(outcome.deliverer, Deliverer::MainThread);
  EXPECT_EQ(outcome.deliveries, 1);
  EXPECT_TRUE(outcome.answered);
}

// The hook adds the item during the third look-up, and that same attempt has to find it, since the
// count must stop at 3.
TEST_F(MainThreadBridge, RetryableFailuresRepeatEvery100msUntilTheyPass) {
  std::vector<Clock::time_point> attempts;
  host->on_find = [&](std::string_view) {
    attempts.push_back(Clock::now());
    if (attempts.size() == 3) host->add("item_list");
  };
  const Outcome outcome = run(s::WaitFor{"item_list", 10.0});
  EXPECT_TRUE(outcome.reply.ok) << line_of(outcome.reply);
  ASSERT_EQ(attempts.size(), 3U);
  EXPECT_EQ(outcome.deliveries, 1) << "retried failures are not written";
  // Just the lower bound is checked: a busy machine can stretch a pause, but it must not fall
  // under 100 ms.
  for (std::size_t i = 1; i < attempts.size(); ++i) {
    EXPECT_GE(attempts[i] - attempts[i - 1], milliseconds(100));
  }
}

// With a pause of 100 ms, 0.5 s has room for about six attempts, at 0, 100 and so on up to 500 ms.
// The limits 3 and 7 leave room for slow scheduling. The reply has to be the step's own failure,
// not a stall.
TEST_F(MainThreadBridge, TheLastFailureIsReturnedOnceTheBudgetIsSpent) {
  const Outcome outcome = run(s::WaitFor{"item_list", 0.5});
  EXPECT_EQ(outcome.reply.error, "no element \"item_list\"");
  EXPECT_TRUE(outcome.reply.retryable);
  EXPECT_FALSE(outcome.reply.main_thread_stalled);
  EXPECT_GE(outcome.took, milliseconds(500));
  EXPECT_LT(outcome.took, milliseconds(5000));
  EXPECT_GE(host->finds, 3) << "about one attempt per 100 ms";
  EXPECT_LE(host->finds, 7);
}

// A client that hung up waits for nothing: the step is given up between two attempts, however
// much of its budget is left, and the last failure is its reply.
TEST_F(MainThreadBridge, AStepIsAbandonedOnceItsClientHasHungUp) {
  // Atomic because the hook writes it on the test thread while the bridge, working on its own
  // thread, is handed the probe that reads it.
  std::atomic<bool> gone{false};
  host->on_find = [&](std::string_view) {
    if (host->finds == 3) gone.store(true);
  };
  const Outcome outcome =
      through_bridge(s::WaitFor{"item_list", 40.0}, &loop, [&] { return gone.load(); });
  EXPECT_EQ(outcome.reply.error, "no element \"item_list\"");
  EXPECT_EQ(host->finds, 3) << "no attempt after the hang-up";
  EXPECT_EQ(outcome.deliverer, Deliverer::ServerThread);
  EXPECT_LT(outcome.took, milliseconds(2000));

  // A client still there is served the whole budget.
  host->finds = 0;
  // The hook is still in place and sets `gone` again, but this probe ignores it. The count is
  // reset above so that the attempts of this run are measured alone.
  const Outcome kept = through_bridge(s::WaitFor{"item_list", 0.5}, &loop, [] { return false; });
  EXPECT_GE(kept.took, milliseconds(500));
  EXPECT_GE(host->finds, 3);
}

// Ten failures come before the success, hence ten pauses: 10 × 16 = 160 ms is the least it can
// take, and staying under 10 × 100 ms proves that the shorter pause was used.
TEST_F(MainThreadBridge, AFailureAskingForAQuickRetryIsRetriedAfter16ms) {
  int calls = 0;
  host->memory_reply = [&] {
    if (++calls == 11) return qor_script::plain_success();
    Response failed = qor_script::failure_reply("frame not painted yet", true);
    failed.retry_soon = true;
    return failed;
  };
  const Outcome outcome = run(s::MemoryUsage{});
  EXPECT_TRUE(outcome.reply.ok);
  EXPECT_EQ(calls, 11);
  EXPECT_GE(outcome.took, milliseconds(160));
  EXPECT_LT(outcome.took, milliseconds(1000)) << "ten pauses of 100 ms would take a second";
}

// The limit of 100 ms is the length of one ordinary retry pause, so a single retry would already
// break it.
TEST_F(MainThreadBridge, FinalFailuresAreNotRetried) {
  s::Tap tap{"item_list"};
  tap.repeat = 20000;
  const Outcome outcome = run(tap);
  EXPECT_EQ(outcome.reply.error, "tap \"item_list\": repeat 20000 is above 10000");
  EXPECT_FALSE(outcome.reply.retryable);
  EXPECT_EQ(outcome.reply.fast_animations, false);
  EXPECT_LT(outcome.took, milliseconds(100));
}

// The null loop means that nobody serves the posted job. Budget and time-out are both lowered to
// 0.2 s because the bridge waits for the larger of the two.
TEST_F(MainThreadBridge, ASilentMainLoopGivesTheStallReplyAndTheJobNeverRuns) {
  qor_testing::ScopedEnv env("QOR_SCRIPT_MAIN_TIMEOUT_SECS", "0.2");
  host->add("item_list");
  const Outcome outcome = through_bridge(s::WaitFor{"item_list", 0.2}, nullptr);
  EXPECT_EQ(outcome.reply.error, stall_text("0"));
  EXPECT_TRUE(outcome.reply.main_thread_stalled);
  EXPECT_FALSE(outcome.reply.retryable);
  EXPECT_FALSE(outcome.reply.fast_animations.has_value());
  EXPECT_GE(outcome.took, milliseconds(200));
  EXPECT_LT(outcome.took, milliseconds(5000)) << "a time-out is not retried";
  EXPECT_EQ(outcome.deliverer, Deliverer::ServerThread);
  EXPECT_EQ(outcome.deliveries, 1);

  // The loop is served only now, after the stall reply. The count of 1 shows that the job was
  // still queued, and zero look-ups show that it noticed the cancellation before touching the
  // host.
  EXPECT_EQ(loop.run_until_idle(), 1U) << "the job was posted";
  EXPECT_EQ(host->finds, 0) << "but once cancelled it does nothing";
}

// The two threads race for the reply when the main thread answers just as the server thread's
// wait runs out: exactly one of them writes it.
TEST_F(MainThreadBridge, AReplyMadeAfterTheServerGaveUpIsNotWritten) {
  qor_testing::ScopedEnv env("QOR_SCRIPT_MAIN_TIMEOUT_SECS", "0.2");
  // The look-up holds the main thread for 400 ms, twice the server's wait, and then succeeds. The
  // test thread finishes that late attempt before it sees that the bridge is done, so a second
  // delivery would be counted.
  host->on_find = [&](std::string_view) {
    std::this_thread::sleep_for(milliseconds(400));
    host->add("item_list");
  };
  const Outcome outcome = run(s::WaitFor{"item_list", 0.2});
  EXPECT_TRUE(outcome.reply.main_thread_stalled) << line_of(outcome.reply);
  EXPECT_EQ(outcome.deliverer, Deliverer::ServerThread);
  EXPECT_EQ(outcome.deliveries, 1) << "the late success is dropped";
}

// The reverse of the case before: the step itself is quick and the main thread has already begun
// to deliver when the 0.2 s run out. The server thread must then wait for the write to end, hence
// at least 400 ms in all.
TEST_F(MainThreadBridge, AReplyTheMainThreadIsWritingIsWaitedFor) {
  qor_testing::ScopedEnv env("QOR_SCRIPT_MAIN_TIMEOUT_SECS", "0.2");
  host->add("item_list");
  const Outcome outcome =
      through_bridge(s::WaitFor{"item_list", 0.2}, &loop, nullptr, [](Deliverer deliverer) {
        // A slow socket: the write outlasts the server thread's wait.
        if (deliverer == Deliverer::MainThread) std::this_thread::sleep_for(milliseconds(400));
      });
  EXPECT_TRUE(outcome.reply.ok) << line_of(outcome.reply);
  EXPECT_EQ(outcome.deliverer, Deliverer::MainThread);
  EXPECT_EQ(outcome.deliveries, 1) << "no stall reply after it";
  EXPECT_GE(outcome.took, milliseconds(400));
}

// The panic leaves the job without a reply. The bridge has to notice this instead of sitting out
// its wait of max(0.5, 30) = 30 s, although the text still names the 30. The panic itself leaves
// the loop and is collected by through_bridge.
TEST_F(MainThreadBridge, AJobThatPanicsGivesTheStallReplyAtOnce) {
  host->on_find = [](std::string_view) { qor::panic("broken arm"); };
  const Outcome outcome = run(s::WaitFor{"item_list", 0.5});
  EXPECT_EQ(outcome.reply.error, stall_text("30"));
  EXPECT_TRUE(outcome.reply.main_thread_stalled);
  EXPECT_LT(outcome.took, milliseconds(10000)) << "without waiting the 30 s";
  EXPECT_EQ(outcome.panics, (std::vector<std::string>{"broken arm"}));
}

// 1e300 seconds does not fit a clock duration, so both figures are capped at 86400. The first half
// shows that the capped deadline still lies ahead, as a second attempt is made.
TEST_F(MainThreadBridge, HugeBudgetsAndWaitsSaturateAtOneDay) {
  qor_testing::ScopedEnv env("QOR_SCRIPT_MAIN_TIMEOUT_SECS", "1e300");
  int attempts = 0;
  host->on_find = [&](std::string_view) {
    if (++attempts == 2) host->add("item_list");
  };
  const Outcome found = run(s::WaitFor{"item_list", 1e300});
  EXPECT_TRUE(found.reply.ok) << line_of(found.reply);
  EXPECT_EQ(attempts, 2);

  // A panic brings the stall reply at once, so the capped wait can be read from its text without
  // spending a day on it.
  host->on_find = [](std::string_view) { qor::panic("broken arm"); };
  const Outcome stalled = run(s::WaitFor{"item_list", 1e300});
  EXPECT_EQ(stalled.reply.error, stall_text("86400"));
  EXPECT_TRUE(stalled.reply.main_thread_stalled);
}

// The host answers but has no tree yet. The step is refused before a look-up is made, and the
// reply carries no motion state.
TEST_F(MainThreadBridge, BeforeTheTreeIsInstalledTheAppIsStillStarting) {
  host->installed = false;
  const Outcome outcome = run(s::WaitFor{"item_list", 0.3});
  EXPECT_EQ(outcome.reply.error, "the app is still starting");
  EXPECT_TRUE(outcome.reply.retryable);
  EXPECT_FALSE(outcome.reply.fast_animations.has_value());
  EXPECT_GE(outcome.took, milliseconds(300)) << "retried until the budget is spent";
  EXPECT_EQ(host->finds, 0);
}

// Differences are checked, not absolute numbers, because earlier cases in the process may have
// taken some. The number drawn on another thread must continue the same sequence.
TEST_F(MainThreadBridge, RequestsAreNumberedFromOneProcessWideCounter) {
  const std::uint32_t first = qor_script::next_job_id();
  EXPECT_EQ(qor_script::next_job_id(), first + 1);
  std::uint32_t other = 0;
  std::thread([&] { other = qor_script::next_job_id(); }).join();
  EXPECT_EQ(other, first + 2);
}

// Runs in a process of its own under ctest (cmake/QorTestProcesses.cmake): once any case has
// installed the main poster, no later one in the process can be before it.
TEST(MainThreadBridgeStartUp, ARequestBeforeTheMainPosterExistsIsStillStarting) {
  if (qor_reactive::main_poster_installed())
    GTEST_SKIP() << "an earlier case of this process installed the main poster";
  // No fixture here, since its SetUp installs the posters. With no poster and no loop the reply
  // can come from the server thread alone, and it is still retried until the budget is spent.
  const Outcome outcome = through_bridge(s::WaitFor{"item_list", 0.3}, nullptr);
  EXPECT_EQ(outcome.reply.error, "the app is still starting");
  EXPECT_TRUE(outcome.reply.retryable);
  EXPECT_GE(outcome.took, milliseconds(300));
}

}  // namespace
}  // namespace bridge_test
