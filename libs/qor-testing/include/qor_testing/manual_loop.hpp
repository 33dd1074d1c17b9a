#pragma once

// A main loop that a test drives by hand: nothing runs until the test asks, and time moves only
// when the test advances it.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "qor/function.hpp"

namespace qor_testing {

// Tasks may be posted from any thread; they run on the thread that calls run_until_idle or
// advance. The newest live loop is the current one, which the posters installed for tests
// forward to.
class ManualLoop {
 public:
  using Task = qor::UniqueFunction<void()>;

  ManualLoop();
  ~ManualLoop();
  ManualLoop(const ManualLoop&) = delete;
  ManualLoop& operator=(const ManualLoop&) = delete;

  // The current loop, or nullptr.
  static ManualLoop* current() noexcept;
  // Post to the current loop; false (and the task is dropped) when there is none. Safe against
  // a loop that is being destroyed on another thread.
  static bool post_to_current(Task task);
  static bool post_to_current_after(std::uint32_t delay_ms, Task task);

  void post(Task task);
  // Runs `delay_ms` after the loop's current time.
  void post_after(std::uint32_t delay_ms, Task task);

  // Runs posted tasks, and delayed tasks that are due, until none is left; tasks they post run
  // too. Returns how many ran.
  std::size_t run_until_idle();
  // Moves time forward by `ms`: delayed tasks run at their due time in due-time, then post,
  // order, with the posted work they cause run before the next one.
  void advance(std::uint64_t ms);

  std::uint64_t now_ms() const;
  // Tasks not run yet (posted and delayed).
  std::size_t pending() const;

 private:
  struct Delayed {
    std::uint64_t due_ms;
    std::uint64_t sequence;
    Task task;
  };
  bool run_one_ready();

  mutable std::mutex lock_;
  std::vector<Task> ready_;
  std::vector<Delayed> delayed_;
  std::uint64_t now_ms_ = 0;
  std::uint64_t next_sequence_ = 0;
  ManualLoop* previous_ = nullptr;
};

}  // namespace qor_testing
