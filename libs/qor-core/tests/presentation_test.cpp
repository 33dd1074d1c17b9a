// Presentation tasks: spawning, waking through the main poster, answers from the native side and
// from automation, the scripted dialog mode, shutdown and the shield.
#include "qor_core/presentation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor/panic.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/posters.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_testing/headless_app.hpp"
#include "qor_testing/scoped_env.hpp"

namespace presentation_test {
namespace {

using qor_core::ModalAnswer;

// Builds the same buttons for each title, so a test can compare a pending request with a second
// alert of that title.
qor_core::ModalRequest alert(std::string title) {
  return qor_core::modal::Alert{
      std::move(title),
      {{"OK", qor_core::AlertButtonStyle::Default}, {"Cancel", qor_core::AlertButtonStyle::Cancel}},
      std::nullopt};
}

// Presents the request and keeps the answer it gets.
qor::Async<qor::Unit> ask(qor_core::ModalRequest request,
                          std::shared_ptr<std::optional<ModalAnswer>> answer) {
  *answer = co_await qor_core::begin_presentation(std::move(request));
  // Reached once the awaited answer has been stored, so an empty optional in a test means the
  // coroutine is still suspended or was dropped.
  co_return qor::Unit{};
}

class Presentation : public qor_testing::HeadlessApp {
 protected:
  // Hands back the slot that the coroutine fills, shared because the task and the test both hold
  // it. The task gets its first poll inside the spawn, so the dialog is already pending or shown
  // when this returns, before the loop has run.
  std::shared_ptr<std::optional<ModalAnswer>> spawn_ask(std::string title) {
    auto answer = std::make_shared<std::optional<ModalAnswer>>();
    // An id of 0 would mean that the spawn was refused, as it is after WillTerminate.
    EXPECT_NE(qor_core::spawn_presentation_task(qor::boxed(ask(alert(std::move(title)), answer))),
              0U);
    return answer;
  }
  // Matches a whole recorded line at whatever position it stands, so other calls before or after
  // it do not matter.
  bool presented(std::string_view line) const {
    return std::find(calls().begin(), calls().end(), line) != calls().end();
  }
};

TEST_F(Presentation, ScriptedDialogsWaitForAutomationAndShowNothing) {
  // In scripted mode the request stays off the native side, hence the empty call list both before
  // and after the answer.
  qor_testing::ScopedEnv env("QOR_TEST_DIALOGS", "scripted");
  auto answer = spawn_ask("Delete?");
  EXPECT_TRUE(calls().empty());
  std::optional<qor_core::PendingPresentation> pending = qor_core::pending_presentation();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->request, alert("Delete?"));
  // An answer for an id that is not pending is refused and leaves the real dialog open, as the
  // next response shows by succeeding.
  EXPECT_FALSE(qor_core::respond_to_dialog(pending->id + 1, std::uint64_t{0}));
  EXPECT_TRUE(qor_core::respond_to_dialog(pending->id, std::uint64_t{1}));
  EXPECT_FALSE(answer->has_value()) << "answered in place, not on the next loop turn";
  loop.run_until_idle();
  EXPECT_EQ(*answer, std::optional<ModalAnswer>(std::uint64_t{1}));
  // One answer uses up the id, so the same response is refused the second time.
  EXPECT_FALSE(qor_core::respond_to_dialog(pending->id, std::uint64_t{1}));
  EXPECT_FALSE(qor_core::pending_presentation());
  EXPECT_TRUE(calls().empty());
}

TEST_F(Presentation, InteractiveDialogsAreShownAndAutomationAnswersDismissThem) {
  auto first = spawn_ask("First");
  auto second = spawn_ask("Second");
  // Both dialogs are presented during their spawns, so the second does not wait for the first.
  // Their ids count up from 1 in spawn order.
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"present-modal 1 kind 0", "present-modal 2 kind 0"}));
  // Dialog 2 is answered before dialog 1, and from the native side, so the final checks show that
  // answers are matched by id and not by order.
  qor_core::complete_presentation(2, std::string("typed"));
  EXPECT_TRUE(qor_core::respond_to_dialog(1, std::uint64_t{0}));
  // Automation answered while the native dialog was still on the screen, so it has to be taken
  // down under the same id.
  EXPECT_TRUE(presented("dismiss-presentation 1"));
  // The dismissed dialog's own answer finds nothing pending.
  qor_core::complete_presentation(1, std::monostate{});
  loop.run_until_idle();
  // The first answer stands: 0 from automation, not the empty answer that came in later from the
  // native side.
  EXPECT_EQ(*first, std::optional<ModalAnswer>(std::uint64_t{0}));
  EXPECT_EQ(*second, std::optional<ModalAnswer>(std::string("typed")));
}

TEST_F(Presentation, TheModeChangesOnlyWithoutPendingDialogs) {
  EXPECT_FALSE(qor_core::dialogs_scripted());
  ASSERT_TRUE(qor_core::set_dialog_mode(true).ok());
  auto answer = spawn_ask("Pending");
  // Asking for the mode already in force succeeds even with a dialog pending; a real change, as on
  // the next line, is refused.
  EXPECT_TRUE(qor_core::set_dialog_mode(true).ok());
  qor::Expected<qor::Unit> refused = qor_core::set_dialog_mode(false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "answer pending dialogs with respond before changing dialog_mode");
  EXPECT_TRUE(qor_core::dialogs_scripted());
}

// Polls itself through the executor during its first poll, as a wake inside a poll would.
class PollsItself final : public qor::LocalFuture<qor::Unit> {
 public:
  explicit PollsItself(std::shared_ptr<int> polls) : polls_(std::move(polls)) {}
  qor::Poll<qor::Unit> poll(const qor::Waker& waker) override {
    // The count goes up before the nested call, so a nested poll would see 2 and finish instead of
    // recursing.
    if (++*polls_ == 1) {
      // Calls the executor directly with the task's own id, instead of waking through the loop.
      qor_core::poll_presentation_task(waker.task_id());
      return std::nullopt;
    }
    return qor::Unit{};
  }

 private:
  std::shared_ptr<int> polls_;
};

TEST_F(Presentation, ATaskPolledDuringItsOwnPollIsPolledAgainAtOnce) {
  auto polls = std::make_shared<int>(0);
  qor_core::spawn_presentation_task(std::make_unique<PollsItself>(polls));
  // The request made during poll 1 is kept until that poll returns and then leads to poll 2, both
  // inside the spawn. Nothing is posted, so the loop stays empty.
  EXPECT_EQ(*polls, 2);
  EXPECT_EQ(loop.pending(), 0U);
}

// Never finishes by itself, so it ends only when its owner drops it. The counter and the flag are
// shared because the test reads them after the task is gone.
class CountsPolls final : public qor::LocalFuture<qor::Unit> {
 public:
  CountsPolls(std::shared_ptr<int> polls, std::shared_ptr<bool> dropped)
      : polls_(std::move(polls)), dropped_(std::move(dropped)) {}
  ~CountsPolls() override { *dropped_ = true; }
  qor::Poll<qor::Unit> poll(const qor::Waker&) override {
    ++*polls_;
    return std::nullopt;
  }

 private:
  std::shared_ptr<int> polls_;
  std::shared_ptr<bool> dropped_;
};

// Pending until its poll number `panic_on`, which panics.
class PanicsOnPoll final : public qor::LocalFuture<qor::Unit> {
 public:
  PanicsOnPoll(int panic_on, std::shared_ptr<bool> dropped)
      : panic_on_(panic_on), dropped_(std::move(dropped)) {}
  ~PanicsOnPoll() override { *dropped_ = true; }
  qor::Poll<qor::Unit> poll(const qor::Waker&) override {
    // With `panic_on` 1 the panic comes out of the spawn itself; with 2 the spawn succeeds and the
    // next poll throws.
    if (++polls_ == panic_on_) qor::panic("poll failed");
    return std::nullopt;
  }

 private:
  int panic_on_;
  int polls_ = 0;
  std::shared_ptr<bool> dropped_;
};

TEST_F(Presentation, ATaskWhosePollPanickedLeavesNoEmptySlot) {
  // A spawn that throws returns no id, so the test works it out: it takes ids to count from 1, and
  // the first pass uses 0 + 1 = 1. The second pass takes the id it is given.
  std::uint64_t next_id = 0;
  for (int panic_on : {1, 2}) {
    SCOPED_TRACE(panic_on == 1 ? "first poll" : "poll after a wake");
    auto dropped = std::make_shared<bool>(false);
    auto task = std::make_unique<PanicsOnPoll>(panic_on, dropped);
    std::uint64_t id = 0;
    if (panic_on == 1) {
      EXPECT_THROW(qor_core::spawn_presentation_task(std::move(task)), qor::Panic);
      id = ++next_id;
    } else {
      id = qor_core::spawn_presentation_task(std::move(task));
      next_id = id;
      EXPECT_THROW(qor_core::poll_presentation_task(id), qor::Panic);
    }
    EXPECT_TRUE(*dropped) << "the task went with its poll";
    qor_core::poll_presentation_task(id);  // a late wake finds nothing to poll
    // Cancelling an id whose task has already gone must also pass without an error.
    qor_core::cancel_presentation_task(id);
  }
  auto polls = std::make_shared<int>(0);
  auto dropped = std::make_shared<bool>(false);
  qor_core::spawn_presentation_task(std::make_unique<CountsPolls>(polls, dropped));
  EXPECT_EQ(*polls, 1) << "later tasks run as usual";
  // Shutdown goes through the tasks still held, so an empty slot left by the panicked ones would
  // be met here.
  qor_core::dispatch_lifecycle(qor_core::LifecyclePhase::WillTerminate);
  EXPECT_TRUE(*dropped);
}

TEST_F(Presentation, AfterWillTerminateNothingStartsAndRunningTasksAreDropped) {
  auto polls = std::make_shared<int>(0);
  auto dropped = std::make_shared<bool>(false);
  const std::uint64_t running =
      qor_core::spawn_presentation_task(std::make_unique<CountsPolls>(polls, dropped));
  EXPECT_NE(running, 0U);
  qor_core::dispatch_lifecycle(qor_core::LifecyclePhase::WillTerminate);
  // The running task is dropped within the dispatch, with no loop turn in between.
  EXPECT_TRUE(*dropped);
  auto late_polls = std::make_shared<int>(0);
  auto late_dropped = std::make_shared<bool>(false);
  // A refused spawn returns 0 and destroys the task it was given without polling it once.
  EXPECT_EQ(
      qor_core::spawn_presentation_task(std::make_unique<CountsPolls>(late_polls, late_dropped)),
      0U);
  EXPECT_EQ(*late_polls, 0);
  EXPECT_TRUE(*late_dropped);
}

TEST_F(Presentation, ACancelledTaskLeavesNoDialogPending) {
  qor_testing::ScopedEnv env("QOR_TEST_DIALOGS", "scripted");
  auto answer = std::make_shared<std::optional<ModalAnswer>>();
  const std::uint64_t task =
      qor_core::spawn_presentation_task(qor::boxed(ask(alert("Gone"), answer)));
  ASSERT_TRUE(qor_core::pending_presentation());
  // Dropping the suspended coroutine also withdraws its request. Otherwise the dialog would wait
  // for an answer nobody receives and keep the mode from being changed.
  qor_core::TaskHandle{task}.cancel();
  EXPECT_FALSE(qor_core::pending_presentation());
  EXPECT_TRUE(qor_core::set_dialog_mode(false).ok());
}

TEST_F(Presentation, TheTaskHookSpawnsAndItsHandleCancels) {
  qor_core::install_reactive_hooks();
  auto polls = std::make_shared<int>(0);
  auto dropped = std::make_shared<bool>(false);
  qor::BoxedFuture<qor::Unit> task = std::make_unique<CountsPolls>(polls, dropped);
  // The hook takes and returns type-erased boxes: the task goes in as a BoxedFuture, and the
  // result must hold a TaskHandle.
  qor::AnyBox handle =
      (*qor_reactive::task_hook())(qor::AnyBox::make<qor::BoxedFuture<qor::Unit>>(std::move(task)));
  ASSERT_NE(handle.get_if<qor_core::TaskHandle>(), nullptr);
  EXPECT_EQ(*polls, 1);
  handle.get_if<qor_core::TaskHandle>()->cancel();
  EXPECT_TRUE(*dropped);
}

TEST_F(Presentation, TheShieldSignalFollowsRaisedShields) {
  std::vector<bool> seen;
  // The effect runs once on creation, which records the first false, and reading the signal inside
  // it subscribes it to later changes.
  qor_reactive::Effect::create([&] { seen.push_back(qor_core::shield_signal()); });
  const std::uint64_t shield = qor_core::raise_shield();
  // Draining between the two changes lets the effect record true before the shield is lowered.
  qor_reactive::drain_effects();
  qor_core::lower_shield(shield);
  qor_reactive::drain_effects();
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace presentation_test
