#pragma once
// The one-shot timer that pauses, retry waits and test time-outs wait on: a future completed by
// a task of the delayed poster, which wakes the task that polled it last. Main thread polls; the
// completion is safe from any thread.

#include <cstdint>
#include <memory>
#include <string>

#include "qor/async.hpp"
#include "qor_core/presentation.hpp"

namespace qor_script {

// Seconds as whole milliseconds: times 1000, clamped to 0 … 4,294,967,295, NaN as 0.
std::uint32_t delay_ms_of(double secs);

struct TimerPoller {
  std::shared_ptr<qor_core::AnswerSlot> slot;
  std::uint32_t delay_ms = 0;
  bool armed = false;
};

// Ready once the timer has fired. Otherwise keeps `waker` in place of the previous one and, on
// the first poll, posts the delayed task that fires it.
bool arm_conformance_timeout(TimerPoller& timer, const qor::Waker& waker);

class OneShotTimer final : public qor::LocalFuture<qor::Unit> {
 public:
  explicit OneShotTimer(std::uint32_t delay_ms);
  qor::Poll<qor::Unit> poll(const qor::Waker& waker) override;

 private:
  TimerPoller timer_;
};

qor::BoxedFuture<qor::Unit> one_shot_timer(std::uint32_t delay_ms);

}  // namespace qor_script
