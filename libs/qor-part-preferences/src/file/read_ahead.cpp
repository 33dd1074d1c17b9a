// The store read ahead of its first use, so that a store on a file system that stopped answering
// (a network home that hung) holds up only the threads that can wait for it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "read_ahead_impl.hpp"
#include "store_io_impl.hpp"

namespace qor_part_preferences {
namespace {

using Clock = std::chrono::steady_clock;

struct ReadAhead {
  std::mutex lock;
  std::condition_variable ended;
  bool started = false;
  bool done = false;
  bool warned = false;
  Clock::time_point deadline;
};

ReadAhead& read_ahead() {
  static ReadAhead& state = *new ReadAhead;  // leaked: the detached reader uses it until exit
  return state;
}

// Whether the calling thread's reads stop waiting for the read ahead at its bound.
bool& waits_no_longer() {
  static thread_local bool impatient = false;
  return impatient;
}

void finish_read_ahead() {
  ReadAhead& state = read_ahead();
  std::lock_guard guard(state.lock);
  state.done = true;
  state.ended.notify_all();
}

void run_read_ahead() {
  // Nothing may leave the thread: a read that fails is a read that is over.
  try {
    detail::read_store_now();
  } catch (...) {
    qor::log(qor::Level::Warn, detail::kStoreLogTarget, "the preference store's read ahead failed");
  }
  finish_read_ahead();
}

}  // namespace

void prefs_read_ahead() {
  ReadAhead& state = read_ahead();
  {
    std::lock_guard guard(state.lock);
    if (state.started) return;
    state.started = true;
    state.deadline = Clock::now() + kStoreReadWait;
  }
  try {
    std::thread(run_read_ahead).detach();
  } catch (const std::system_error& error) {
    qor::log(qor::Level::Warn, detail::kStoreLogTarget,
             "no thread to read the preference store ahead ({}); it is read where it is used",
             error.what());
    finish_read_ahead();
  }
}

void prefs_read_without_waiting() { waits_no_longer() = true; }

Clock::time_point prefs_read_deadline() {
  ReadAhead& state = read_ahead();
  std::lock_guard guard(state.lock);
  if (state.started && !state.done) return state.deadline;
  return Clock::now() + kStoreReadWait;
}

bool prefs_store_answered() {
  if (!waits_no_longer()) return true;
  ReadAhead& state = read_ahead();
  std::lock_guard guard(state.lock);
  return !state.started || state.done || Clock::now() < state.deadline;
}

bool detail::store_answering() {
  if (!waits_no_longer()) return true;
  ReadAhead& state = read_ahead();
  std::unique_lock guard(state.lock);
  if (!state.started) return true;
  if (state.ended.wait_until(guard, state.deadline, [&] { return state.done; })) return true;
  if (!state.warned) {
    state.warned = true;
    const std::optional<std::filesystem::path> path = prefs_path();
    qor::log(qor::Level::Warn, kStoreLogTarget,
             "the preference store {} did not answer within {} ms; the values it holds are "
             "taken as absent until it does",
             path ? path->native() : std::string(), kStoreReadWait.count());
  }
  return false;
}

}  // namespace qor_part_preferences
