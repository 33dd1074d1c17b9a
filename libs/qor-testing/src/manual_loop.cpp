// The hand-driven main loop of headless tests.
#include "qor_testing/manual_loop.hpp"

#include <algorithm>
#include <utility>

namespace qor_testing {
namespace {

// Guards the current-loop pointer, so that a post from another thread never meets a loop that
// is half destroyed. Leaked on purpose, like every process-wide record.
std::mutex& current_lock() {
  static std::mutex& lock = *new std::mutex;
  return lock;
}
ManualLoop* current_loop = nullptr;

}  // namespace

ManualLoop::ManualLoop() {
  const std::lock_guard<std::mutex> hold(current_lock());
  previous_ = current_loop;
  current_loop = this;
}

ManualLoop::~ManualLoop() {
  const std::lock_guard<std::mutex> hold(current_lock());
  if (current_loop == this) current_loop = previous_;
}

ManualLoop* ManualLoop::current() noexcept {
  const std::lock_guard<std::mutex> hold(current_lock());
  return current_loop;
}

bool ManualLoop::post_to_current(Task task) {
  const std::lock_guard<std::mutex> hold(current_lock());
  if (current_loop == nullptr) return false;
  current_loop->post(std::move(task));
  return true;
}

bool ManualLoop::post_to_current_after(std::uint32_t delay_ms, Task task) {
  const std::lock_guard<std::mutex> hold(current_lock());
  if (current_loop == nullptr) return false;
  current_loop->post_after(delay_ms, std::move(task));
  return true;
}

void ManualLoop::post(Task task) {
  const std::lock_guard<std::mutex> hold(lock_);
  ready_.push_back(std::move(task));
}

void ManualLoop::post_after(std::uint32_t delay_ms, Task task) {
  const std::lock_guard<std::mutex> hold(lock_);
  delayed_.push_back(Delayed{now_ms_ + delay_ms, next_sequence_++, std::move(task)});
}

// Takes the next task that may run now: posted tasks first, in post order, then the earliest
// due delayed task. Runs it without holding the lock, so it may post more.
bool ManualLoop::run_one_ready() {
  Task task;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!ready_.empty()) {
      task = std::move(ready_.front());
      ready_.erase(ready_.begin());
    } else {
      auto due =
          std::min_element(delayed_.begin(), delayed_.end(), [](const auto& a, const auto& b) {
            return a.due_ms != b.due_ms ? a.due_ms < b.due_ms : a.sequence < b.sequence;
          });
      if (due == delayed_.end() || due->due_ms > now_ms_) return false;
      task = std::move(due->task);
      delayed_.erase(due);
    }
  }
  task();
  return true;
}

std::size_t ManualLoop::run_until_idle() {
  std::size_t ran = 0;
  while (run_one_ready()) ++ran;
  return ran;
}

void ManualLoop::advance(std::uint64_t ms) {
  std::uint64_t target = 0;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    target = now_ms_ + ms;
  }
  run_until_idle();
  for (;;) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      auto next =
          std::min_element(delayed_.begin(), delayed_.end(),
                           [](const auto& a, const auto& b) { return a.due_ms < b.due_ms; });
      if (next == delayed_.end() || next->due_ms > target) {
        now_ms_ = target;
        return;
      }
      now_ms_ = std::max(now_ms_, next->due_ms);
    }
    run_until_idle();
  }
}

std::uint64_t ManualLoop::now_ms() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return now_ms_;
}

std::size_t ManualLoop::pending() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return ready_.size() + delayed_.size();
}

}  // namespace qor_testing
