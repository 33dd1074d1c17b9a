// The bodies of the core's posted tasks.
#include "services/posted_tasks.hpp"

#include "qor_core/deep_links.hpp"
#include "qor_core/documents.hpp"
#include "qor_core/presentation.hpp"
#include "qor_core/url_queue.hpp"
#include "qor_reactive/posting.hpp"

namespace qor_core {

// Wraps calls into the core services as tasks and posts them through the main poster. The
// deep-link and document tasks look for their work when they run, so one that finds nothing
// waiting does nothing.
qor::UniqueFunction<void()> pending_deep_link_task() {
  return [] {
    if (std::optional<std::string> link = take_pending_deep_link()) open_requested_route(*link);
  };
}

qor::UniqueFunction<void()> url_drain_task() {
  return [] { drain_url_queue(); };
}

qor::UniqueFunction<void()> document_drain_task() {
  return [] { open_queued_documents(); };
}

qor::UniqueFunction<void()> presentation_poll_task(std::uint64_t task_id) {
  return [task_id] { poll_presentation_task(task_id); };
}

qor::UniqueFunction<void()> answer_timeout_task(std::shared_ptr<AnswerSlot> slot) {
  // The task shares ownership of the slot, so the slot outlives the wait.
  return [slot = std::move(slot)] { fire_answer_slot(slot); };
}

bool post_if_poster_installed(qor::UniqueFunction<void()> task) {
  // Without a poster the task is destroyed unrun, so callers must keep the work itself queued
  // elsewhere.
  if (!qor_reactive::main_poster_installed()) return false;
  qor_reactive::post_main_task(std::move(task));
  return true;
}

}  // namespace qor_core
