// The executor of presentation tasks and the presentation futures.
#include "qor_core/presentation.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/env.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "services/posted_tasks.hpp"

namespace qor_core {
namespace {

// Log target for the warning shutdown writes when a task's destruction throws.
constexpr std::string_view kPresentLog = "qor_core::present";

// What a presentation's task and its native dialog share: the answer once it came, and the
// waker of the task that waits for it.
struct AnswerState {
  std::optional<ModalAnswer> answer;
  std::optional<qor::Waker> waker;
};
using SharedAnswerState = std::shared_ptr<qor::BorrowCell<AnswerState>>;

struct PendingPresentationEntry {
  // The same cell the future holds, so an answer written through this entry is what the future's
  // next poll returns.
  SharedAnswerState answer;
  ModalRequest request;
  // Fixed when the dialog is presented; true means the backend was asked to show it and has to be
  // told to dismiss it when the answer comes from respond_to_dialog.
  bool interactive = false;
};

// The thread's presentations: the running tasks (an empty slot while its task is being polled),
// the tasks woken during their own poll, the presentations waiting for an answer, the dialog mode
// and the shield.
struct PresentationState {
  std::uint64_t counter = 1;  // presentation ids
  // Starts at 1, because spawn_presentation_task returns 0 for a task refused after shutdown.
  std::uint64_t task_counter = 1;
  std::unordered_map<std::uint64_t, qor::BoxedFuture<qor::Unit>> tasks;
  std::vector<std::uint64_t> woken;
  // Ordered by id, and ids only grow with the counter, so the first entry is the earliest
  // presentation begun among those still waiting.
  std::map<std::uint64_t, PendingPresentationEntry> pending;
  std::uint8_t dialog_mode = 2;  // 0 interactive, 1 scripted, 2 not decided yet
  bool shutdown = false;
  // Ids of the shields now raised; the shield counts as up while at least one is left, whatever
  // order they are lowered in.
  std::vector<std::uint64_t> shield;
  std::uint64_t shield_counter = 1;
  // Created on first use by shield_changed(). It carries a revision number, since the shield list
  // itself is not reactive.
  std::optional<qor_reactive::Signal<std::uint64_t>> shield_changed;
};

thread_local constinit qor::ThreadSlot<qor::BorrowCell<PresentationState>> presentation_slot{
    "presentations"};

qor::BorrowCell<PresentationState>& presentations() {
  // The record lives beside the tree, so callers fetch it afresh for each access instead of
  // keeping a reference.
  return record_beside_tree(presentation_slot);
}

// Waking never polls in place: it schedules a poll on the main loop.
void wake_task(std::uint64_t task_id) {
  qor_reactive::post_main_task(presentation_poll_task(task_id));
}

void forget_woken(std::vector<std::uint64_t>& woken, std::uint64_t task_id) {
  woken.erase(std::remove(woken.begin(), woken.end(), task_id), woken.end());
}

// Nothing is presented until the first poll. That poll records the request as pending and, unless
// dialogs are scripted, hands it to the backend. Later polls only look for the answer and refresh
// the waker. complete_presentation writes the answer into the shared cell and wakes the task.
class PresentationFuture final : public qor::LocalFuture<ModalAnswer> {
 public:
  PresentationFuture(std::uint64_t id, ModalRequest request)
      : id_(id),
        request_(std::move(request)),
        answer_(std::make_shared<qor::BorrowCell<AnswerState>>()) {}

  // A presentation dropped before its answer no longer waits for one, so automation does not see
  // it pending forever.
  ~PresentationFuture() override {
    // A future that was never polled has no pending entry to remove.
    if (!presented_) return;
    qor::BorrowCell<PresentationState>* state = presentation_slot.peek();
    if (state == nullptr) return;
    // Declared outside the borrow, so the entry's request and answer cell are released only after
    // the state is free again.
    PendingPresentationEntry dropped;
    // A destructor can run while the state is already borrowed; the attempt then gives up instead
    // of insisting on the borrow.
    if (auto pending = state->try_borrow_mut()) {
      auto found = (*pending)->pending.find(id_);
      // The id alone does not prove ownership: the entry is erased only if it holds this future's
      // own answer cell.
      if (found != (*pending)->pending.end() && found->second.answer == answer_) {
        dropped = std::move(found->second);
        (*pending)->pending.erase(found);
      }
    }
  }

  qor::Poll<ModalAnswer> poll(const qor::Waker& waker) override {
    {
      auto state = answer_->borrow_mut();
      // The answer is taken out, not copied, so it is delivered once. Checking before anything
      // else means an answered future never presents again.
      if (state->answer) return std::exchange(state->answer, std::nullopt);
    }
    if (!presented_) {
      presented_ = true;
      if (!request_) qor::panic("present spec");
      ModalRequest request = std::move(*request_);
      request_.reset();
      // Read before the mutable borrow below, because dialogs_scripted borrows the same state and
      // may write the mode into it.
      const bool interactive = !dialogs_scripted();
      // The entry is added in scripted mode too: that is how pending_presentation can report the
      // dialog and respond_to_dialog can answer it.
      presentations().borrow_mut()->pending.insert_or_assign(
          id_, PendingPresentationEntry{answer_, request, interactive});
      if (interactive) {
        with_tree([&](Tree& tree) { tree.backend().present_modal(id_, request); });
      }
    }
    // The replaced waker outlives the inner block, so it is destroyed after the answer cell is
    // released.
    std::optional<qor::Waker> previous;
    {
      auto state = answer_->borrow_mut();
      previous = std::exchange(state->waker, waker);
    }
    return std::nullopt;
  }

 private:
  std::uint64_t id_;
  std::optional<ModalRequest> request_;
  SharedAnswerState answer_;
  bool presented_ = false;
};

}  // namespace

void TaskHandle::cancel() const { cancel_presentation_task(id); }

// Stores the task, then polls it at once on the caller's stack, so it may already have finished
// when the id is returned. After shutdown the task is destroyed unpolled and the result is 0.
std::uint64_t spawn_presentation_task(qor::BoxedFuture<qor::Unit> task) {
  qor::BoxedFuture<qor::Unit> replaced;
  std::uint64_t id = 0;
  {
    auto state = presentations().borrow_mut();
    if (state->shutdown) {
      replaced = std::move(task);
    } else {
      id = state->task_counter++;
      replaced = std::exchange(state->tasks[id], std::move(task));
    }
  }
  // Destroying a refused task runs its destructors, which may reach this state again; the borrow
  // has ended by now.
  replaced.reset();
  if (id != 0) poll_presentation_task(id);
  return id;
}

// Takes the task out of its slot, polls it with no borrow held, then puts it back if it is still
// waiting. The empty slot marks the poll as running: a nested call for the same id finds it, notes
// the id in woken and returns, and the outer loop polls once more. An unknown or finished id is
// ignored, so a late wake does no harm.
void poll_presentation_task(std::uint64_t task_id) {
  qor::BoxedFuture<qor::Unit> task;
  {
    auto state = presentations().borrow_mut();
    if (state->shutdown) return;
    auto slot = state->tasks.find(task_id);
    if (slot == state->tasks.end()) return;
    // Polling here would re-enter a future that is in the middle of its own poll.
    if (!slot->second) {
      // Its poll is running further up the stack, which polls it again.
      state->woken.push_back(task_id);
      return;
    }
    task = std::move(slot->second);
  }
  // A task whose poll panicked is gone: its slot must not stay empty for ever.
  struct ForgetOnUnwind {
    std::uint64_t id;
    bool armed = true;
    ~ForgetOnUnwind() {
      if (!armed) return;
      qor::BorrowCell<PresentationState>* record = presentation_slot.peek();
      if (record == nullptr) return;
      // This runs during unwinding, so a state that is already borrowed is left alone rather than
      // raising a second panic.
      if (auto state = record->try_borrow_mut()) {
        (*state)->tasks.erase(id);
        forget_woken((*state)->woken, id);
      }
    }
  } forget{task_id};
  // The waker carries only the task's id, not the task, so it can outlive the task; waking it
  // later finds no slot.
  const qor::Waker waker(task_id, wake_task);
  for (;;) {
    if (task->poll(waker)) {
      // Disarmed first, since the block below does the same cleanup on the normal path.
      forget.armed = false;
      {
        auto state = presentations().borrow_mut();
        state->tasks.erase(task_id);
        forget_woken(state->woken, task_id);
      }
      return;  // the task is dropped here, with the state released
    }
    auto state = presentations().borrow_mut();
    auto woken = std::find(state->woken.begin(), state->woken.end(), task_id);
    if (woken != state->woken.end()) {
      // Removes every note of this id, so several wakes during one poll lead to a single further
      // poll.
      forget_woken(state->woken, task_id);
      continue;
    }
    forget.armed = false;
    auto slot = state->tasks.find(task_id);
    // A missing slot means cancel_presentation_task ran during the poll; putting the task back
    // would revive it.
    if (slot != state->tasks.end()) slot->second = std::move(task);
    return;  // a task cancelled during its poll is dropped here, after the state
  }
}

// For a task that is being polled the slot is empty, so erasing it destroys nothing yet; the poll
// loop sees the slot gone and drops the task itself. An idle task is destroyed here, after the
// borrow has ended.
void cancel_presentation_task(std::uint64_t task_id) {
  qor::BoxedFuture<qor::Unit> dropped;
  {
    auto state = presentations().borrow_mut();
    auto slot = state->tasks.find(task_id);
    if (slot == state->tasks.end()) return;
    dropped = std::move(slot->second);
    state->tasks.erase(slot);
  }
}

qor::BoxedFuture<ModalAnswer> begin_presentation(ModalRequest request) {
  // The id is reserved now, although the request becomes pending only at the first poll.
  const std::uint64_t id = presentations().borrow_mut()->counter++;
  return std::make_unique<PresentationFuture>(id, std::move(request));
}

// Removes the entry before delivering, so the first answer wins and a second one for the same id
// finds nothing and returns.
void complete_presentation(std::uint64_t presentation_id, const ModalAnswer& answer) {
  PendingPresentationEntry entry;
  {
    auto state = presentations().borrow_mut();
    auto found = state->pending.find(presentation_id);
    if (found == state->pending.end()) return;
    entry = std::move(found->second);
    state->pending.erase(found);
  }
  std::optional<qor::Waker> waker;
  {
    auto shared = entry.answer->borrow_mut();
    shared->answer = answer;
    // The waker is taken out and called after the cell is released, because waking runs code
    // outside this function.
    waker = std::exchange(shared->waker, std::nullopt);
  }
  if (waker) waker->wake();
}

// Returns false when no such presentation is waiting, which includes one already answered.
bool respond_to_dialog(std::uint64_t presentation_id, ModalAnswer answer) {
  bool interactive = false;
  {
    auto state = presentations().borrow();
    auto found = state->pending.find(presentation_id);
    if (found == state->pending.end()) return false;
    // Copied out now, because complete_presentation removes the entry.
    interactive = found->second.interactive;
  }
  complete_presentation(presentation_id, answer);
  if (interactive) {
    with_tree(
        [presentation_id](Tree& tree) { tree.backend().dismiss_presentation(presentation_id); });
  }
  return true;
}

// Choosing the mode already in force succeeds even with dialogs pending; only a real change is
// refused, since each pending entry was presented under the old mode.
qor::Expected<qor::Unit> set_dialog_mode(bool scripted) {
  // Called before the mutable borrow, as it borrows the state itself. It also settles an undecided
  // mode, so there is a definite value to compare with.
  const bool current = dialogs_scripted();
  auto state = presentations().borrow_mut();
  if (scripted != current && !state->pending.empty()) {
    return qor::Expected<qor::Unit>::failure(
        "answer pending dialogs with respond before changing dialog_mode");
  }
  state->dialog_mode = scripted ? 1 : 0;
  return qor::Unit{};
}

// Decides the mode on first use and remembers it, so a later change of the environment has no
// effect. Only the exact text "scripted" gives mode 1; an unset variable or other text gives 0.
// set_dialog_mode can still replace the result.
bool dialogs_scripted() {
  {
    auto state = presentations().borrow();
    if (state->dialog_mode != 2) return state->dialog_mode == 1;
  }
  const bool scripted = qor::env_text("QOR_TEST_DIALOGS") == std::optional<std::string>("scripted");
  presentations().borrow_mut()->dialog_mode = scripted ? 1 : 0;
  return scripted;
}

std::optional<PendingPresentation> pending_presentation() {
  auto state = presentations().borrow();
  if (state->pending.empty()) return std::nullopt;
  // With presentations 3 and 5 waiting, this reports 3.
  const auto& [id, entry] = *state->pending.begin();
  return PendingPresentation{id, entry.request};
}

void shutdown_presentations() {
  std::unordered_map<std::uint64_t, qor::BoxedFuture<qor::Unit>> tasks;
  {
    auto state = presentations().borrow_mut();
    if (state->shutdown) return;
    // Set before the tasks are destroyed, so a task spawned by one of their destructors is refused
    // instead of being stored.
    state->shutdown = true;
    // Moved to a local map, so the destructors below run with the state released and the loop is
    // not disturbed by changes to it.
    tasks.swap(state->tasks);
    state->woken.clear();
  }
  for (auto& [id, task] : tasks) {
    // Guarded one task at a time, so a destructor that throws does not keep the remaining tasks
    // from being destroyed.
    try {
      task.reset();
    } catch (...) {
      qor::log(qor::Level::Warn, kPresentLog,
               "an async task panicked during shutdown; continuing task cleanup");
      qor_reactive::reset_runtime();
    }
  }
}

namespace {

qor_reactive::Signal<std::uint64_t> shield_changed() {
  {
    auto state = presentations().borrow();
    if (state->shield_changed) return *state->shield_changed;
  }
  // Created under the root owner, so the signal does not end with whichever scope happened to ask
  // first, and with no borrow held.
  auto signal = qor_reactive::with_owner(
      qor_reactive::root_owner(), [] { return qor_reactive::Signal<std::uint64_t>::create(0); });
  presentations().borrow_mut()->shield_changed = signal;
  return signal;
}

}  // namespace

bool shield_signal() {
  // The value is not needed; reading it makes a reactive caller depend on the revision, which is
  // bumped whenever the list changes.
  shield_changed().get();
  return !presentations().borrow()->shield.empty();
}

std::uint64_t raise_shield() {
  std::uint64_t id = 0;
  {
    auto state = presentations().borrow_mut();
    id = state->shield_counter++;
    state->shield.push_back(id);
  }
  // Must come after the block above: shield_changed() borrows the state itself, and code reacting
  // to the update may read the shield.
  shield_changed().update([](std::uint64_t& revision) { ++revision; });
  return id;
}

void lower_shield(std::uint64_t shield_id) {
  {
    auto state = presentations().borrow_mut();
    auto found = std::find(state->shield.begin(), state->shield.end(), shield_id);
    // An unknown or already lowered id changes nothing, so no one is notified.
    if (found == state->shield.end()) return;
    state->shield.erase(found);
  }
  shield_changed().update([](std::uint64_t& revision) { ++revision; });
}

std::pair<std::shared_ptr<AnswerSlot>, std::uint32_t> new_answer_slot(std::uint32_t value) {
  return {std::make_shared<AnswerSlot>(), value};
}

void fire_answer_slot(const std::shared_ptr<AnswerSlot>& slot) {
  qor::UniqueFunction<void()> on_fire;
  {
    const std::lock_guard<std::mutex> hold(slot->lock);
    slot->fired = true;
    // The callback is taken under the lock but called after it is released, so it can use the slot
    // without deadlocking.
    on_fire = std::move(slot->on_fire);
  }
  if (on_fire) on_fire();
}

}  // namespace qor_core
