#pragma once
// The task bodies the core services hand to the posters; each runs once, on the main thread.

#include <cstdint>
#include <memory>

#include "qor/function.hpp"

namespace qor_core {

struct AnswerSlot;

// Opens the queued deep link, if any.
qor::UniqueFunction<void()> pending_deep_link_task();
qor::UniqueFunction<void()> url_drain_task();
qor::UniqueFunction<void()> document_drain_task();
qor::UniqueFunction<void()> presentation_poll_task(std::uint64_t task_id);
qor::UniqueFunction<void()> answer_timeout_task(std::shared_ptr<AnswerSlot> slot);

// Posts through the main poster when one is installed; answers whether it did.
bool post_if_poster_installed(qor::UniqueFunction<void()> task);

}  // namespace qor_core
