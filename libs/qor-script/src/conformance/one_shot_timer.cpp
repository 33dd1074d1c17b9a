// The one-shot timer of the conformance tests.
#include "conformance/one_shot_timer.hpp"

#include <cmath>
#include <mutex>
#include <utility>

#include "qor_reactive/posting.hpp"

namespace qor_script {

// Completes a future after a delay on the main loop. The first poll posts one delayed task and
// leaves a waker in a slot shared with it; the task fires the slot, and a later poll finds it
// fired and finishes. The delay therefore counts from the first poll, not from construction.
std::uint32_t delay_ms_of(double secs) {
  const double ms = secs * 1000.0;
  if (!(ms > 0)) return 0;  // NaN and negatives
  // Converting a double beyond the uint32 range is undefined, so it is clamped first.
  if (ms >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(ms);
}

bool arm_conformance_timeout(TimerPoller& timer, const qor::Waker& waker) {
  {
    const std::lock_guard<std::mutex> hold(timer.slot->lock);
    if (timer.slot->fired) return true;
    // The previous waker is dropped unwoken: only the latest poller waits.
    timer.slot->on_fire = [waker] { waker.wake(); };
  }
  // Polling again replaces the waker but must not post a second task.
  if (!timer.armed) {
    timer.armed = true;
    qor_reactive::post_main_task_after(timer.delay_ms,
                                       [slot = timer.slot] { qor_core::fire_answer_slot(slot); });
  }
  return false;
}

OneShotTimer::OneShotTimer(std::uint32_t delay_ms) {
  auto [slot, delay] = qor_core::new_answer_slot(delay_ms);
  timer_.slot = std::move(slot);
  timer_.delay_ms = delay;
}

qor::Poll<qor::Unit> OneShotTimer::poll(const qor::Waker& waker) {
  if (arm_conformance_timeout(timer_, waker)) return qor::Unit{};
  return std::nullopt;
}

qor::BoxedFuture<qor::Unit> one_shot_timer(std::uint32_t delay_ms) {
  return std::make_unique<OneShotTimer>(delay_ms);
}

}  // namespace qor_script
