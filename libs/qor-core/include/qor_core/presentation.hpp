#pragma once
// Dialogs presented and answered: the executor of presentation tasks (polled by id, woken through
// the main poster), the presentation futures, answers from native dialogs and from automation,
// the scripted dialog mode, and the shield. Main thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "qor/async.hpp"
#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor_core/modal_request.hpp"

namespace qor_core {

// What the task hook answers for a spawned task.
struct TaskHandle {
  std::uint64_t id = 0;  // 0: not started (after shutdown)
  void cancel() const;
};

// Starts the task (polling it once) and answers its id; after shutdown drops it and answers 0.
std::uint64_t spawn_presentation_task(qor::BoxedFuture<qor::Unit> task);
// Polls the task now; a task woken during its own poll is polled again before this returns.
void poll_presentation_task(std::uint64_t task_id);
void cancel_presentation_task(std::uint64_t task_id);

// A future that presents `request` at its first poll and is ready with the answer.
qor::BoxedFuture<ModalAnswer> begin_presentation(ModalRequest request);

// Delivers an answer to a pending presentation (run by the flush for answer events); an id that
// is not pending drops it.
void complete_presentation(std::uint64_t presentation_id, const ModalAnswer& answer);
// Automation's answer: false when the id is not pending. A native dialog shown for it is dismissed.
bool respond_to_dialog(std::uint64_t presentation_id, ModalAnswer answer);

// Fails with "answer pending dialogs with respond before changing dialog_mode" when the mode
// would change while a presentation is pending.
qor::Expected<qor::Unit> set_dialog_mode(bool scripted);
// True when QOR_TEST_DIALOGS is "scripted" (read once) or automation chose scripted mode.
bool dialogs_scripted();

struct PendingPresentation {
  std::uint64_t id = 0;
  ModalRequest request;
};
// The oldest pending presentation.
std::optional<PendingPresentation> pending_presentation();

// Stops and drops every task; later spawns answer 0.
void shutdown_presentations();

// Tracked: whether any shield is raised.
bool shield_signal();
// Raises a shield until lower_shield with the answered id.
std::uint64_t raise_shield();
void lower_shield(std::uint64_t shield_id);

// A one-shot closure for automation that a delayed task fires; any thread.
struct AnswerSlot {
  std::mutex lock;
  bool fired = false;
  qor::UniqueFunction<void()> on_fire;
};
std::pair<std::shared_ptr<AnswerSlot>, std::uint32_t> new_answer_slot(std::uint32_t value);
// Marks the slot fired and calls its closure, once.
void fire_answer_slot(const std::shared_ptr<AnswerSlot>& slot);

}  // namespace qor_core
