// The writer thread of queued preference saves, with the retries of failed writes.
#include "qor_app/save_writer.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "qor/log.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/posting.hpp"

namespace qor_app {
namespace {

constexpr std::string_view kTarget = "qor::prefs";

using Clock = std::chrono::steady_clock;

// How a save's text goes to the store: the store written whole, or, for a small piece of
// interface state, appended to it when it can be.
enum class Writing : std::uint8_t { Whole = 0, Appended = 1 };

struct Save {
  SaveText make;
  SaveFit fit;
  Writing writing = Writing::Whole;
  Clock::time_point due{};  // not written before (the epoch: at once)
};

// A failed write kept to be written again, unless a newer save of its key comes first.
struct Retry {
  std::string text;
  SaveFit fit;
  Clock::time_point due;
  Writing writing = Writing::Whole;
};

enum class Outcome : std::uint8_t { Written = 0, NotMade = 1, Failed = 2 };

struct WriteResult {
  Outcome outcome = Outcome::NotMade;
  std::string text;    // the text that was made, kept for a retry
  std::string reason;  // why the write failed
};

struct SaveQueue {
  std::mutex lock;
  std::condition_variable changed;
  // Latest text per key, not yet started.
  std::map<std::string, Save, std::less<>> pending;
  // Work that makes later saves quicker, run before them (prepare_on_writer).
  std::deque<qor::UniqueFunction<void()>> preparations;
  std::map<std::string, Retry, std::less<>> retries;
  // Keys whose latest write failed, with the reason.
  std::map<std::string, std::string, std::less<>> failing;
  // Keys that are never written, with the reason (refuse_saves_of).
  std::map<std::string, std::string, std::less<>> refused;
  qor::SharedFn<void(const std::string&)> notice;
  bool writing = false;
  std::string writing_key;  // the key of the write in progress
  bool preparing = false;
  bool started = false;
  bool no_thread = false;  // the thread could not be made: saves are written in place
};

SaveQueue& save_queue() {
  static SaveQueue& queue = *new SaveQueue;  // leaked: the detached writer uses it until exit
  return queue;
}

// Nothing may leave the writer thread: a fit that panics refuses the save.
qor::Expected<FittedText> fit_text(const SaveFit& fit, const std::string& text,
                                   std::optional<std::string_view> stored) {
  try {
    return (*fit.fit)(text, stored);
  } catch (const std::exception& error) {
    return qor::Expected<FittedText>::failure(error.what());
  } catch (...) {
    return qor::Expected<FittedText>::failure("the save could not be fitted");
  }
}

// Writes `text` (fitted, with a fit) under `key`; false when refused. Neither the text nor the
// value stored is copied for it: a list of many records is the store's size.
bool set_pref(const std::string& key, const std::string& text, const SaveFit& fit,
              Writing writing) {
  // Nothing may leave the writer thread: a write that panics counts as refused.
  try {
    if (writing == Writing::Appended) return qor_part_preferences::prefs_set_appended(key, text);
    if (!fit.fit) return qor_part_preferences::prefs_set(key, text);
    FittedText fitted;
    return qor_part_preferences::prefs_update_in_place(
        key, [&](std::optional<std::string_view> stored) -> qor::Expected<std::string_view> {
          qor::Expected<FittedText> made = fit_text(fit, text, stored);
          if (!made.ok()) return qor::Expected<std::string_view>::failure(made.error());
          fitted = std::move(made).value();
          return fitted ? std::string_view(*fitted) : std::string_view(text);
        });
  } catch (...) {
    return false;
  }
}

// Nothing may leave the writer thread: an encoder that panics counts as an error.
qor::Expected<std::string> make_text(SaveText& make) {
  try {
    return make();
  } catch (const std::exception& error) {
    return qor::Expected<std::string>::failure(error.what());
  } catch (...) {
    return qor::Expected<std::string>::failure("the encoder failed");
  }
}

// Why saves of `key` are refused, if they are.
std::optional<std::string> refusal_of(const std::string& key) {
  SaveQueue& queue = save_queue();
  std::lock_guard guard(queue.lock);
  const auto found = queue.refused.find(key);
  if (found == queue.refused.end()) return std::nullopt;
  return found->second;
}

WriteResult write_save(const std::string& key, Save& save) {
  if (std::optional<std::string> refusal = refusal_of(key)) {
    qor::log(qor::Level::Warn, kTarget, "could not save `{}` to preferences: {}", key, *refusal);
    return {Outcome::Failed, {}, std::move(*refusal)};
  }
  qor::Expected<std::string> text = make_text(save.make);
  save.make.reset();  // what the text was made from goes before the write
  if (!text.ok()) {
    qor::log(qor::Level::Warn, kTarget, "could not encode `{}`: {}", key, text.error());
    return {};
  }
  if (set_pref(key, text.value(), save.fit, save.writing)) {
    qor::log(qor::Level::Debug, kTarget, "saved `{}` to preferences", key);
    if (save.fit.written) (*save.fit.written)();
    if (save.fit.recycle) (*save.fit.recycle)(std::move(text).value());
    return {Outcome::Written, {}, {}};
  }
  qor::log(qor::Level::Warn, kTarget, "could not save `{}` to preferences", key);
  std::string reason = qor_part_preferences::prefs_last_refusal().value_or(
      "the preference store has no place or refused the write");
  return {Outcome::Failed, std::move(text).value(), std::move(reason)};
}

// Keeps the outcome of a write of `key`; the notice to give when it starts a run of failures.
qor::SharedFn<void(const std::string&)> note_outcome(SaveQueue& queue, const std::string& key,
                                                     WriteResult& result, SaveFit fit,
                                                     Writing writing) {
  if (result.outcome == Outcome::Written) queue.failing.erase(key);
  if (result.outcome != Outcome::Failed) return nullptr;
  const bool first = queue.failing.empty();
  queue.failing.insert_or_assign(key, result.reason);
  if (!queue.pending.contains(key)) {
    queue.retries.insert_or_assign(
        key, Retry{std::move(result.text), std::move(fit), Clock::now() + kSaveRetry, writing});
  }
  return first ? queue.notice : nullptr;
}

SaveText ready_text(std::string text) {
  return SaveText(
      [text = std::move(text)]() mutable { return qor::Expected<std::string>(std::move(text)); });
}

// The first pending save that is due now; the end when none is.
std::map<std::string, Save, std::less<>>::iterator first_due(SaveQueue& queue) {
  const Clock::time_point now = Clock::now();
  return std::find_if(queue.pending.begin(), queue.pending.end(),
                      [now](const auto& save) { return save.second.due <= now; });
}

// Moves the first retry that is due into the pending saves; otherwise waits for it, for the first
// pending save to be due, or for a newer save. The writer keeps the time itself: a save due after
// the frame that shows its change is not left waiting on a busy main loop to wake the writer.
void wait_for_work(SaveQueue& queue, std::unique_lock<std::mutex>& guard) {
  std::optional<Clock::time_point> wake;
  for (const auto& [key, save] : queue.pending) {
    if (!wake || save.due < *wake) wake = save.due;
  }
  if (!queue.retries.empty()) {
    const auto first =
        std::min_element(queue.retries.begin(), queue.retries.end(),
                         [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
    // A copy: the wait reads its deadline again after waking, when a newer save may have erased
    // the retry.
    const Clock::time_point due = first->second.due;
    if (Clock::now() >= due) {
      auto retry = queue.retries.extract(first);
      queue.pending.insert_or_assign(
          retry.key(), Save{ready_text(std::move(retry.mapped().text)),
                            std::move(retry.mapped().fit), retry.mapped().writing});
      return;
    }
    if (!wake || due < *wake) wake = due;
  }
  if (wake) {
    queue.changed.wait_until(guard, *wake);
  } else {
    queue.changed.wait(guard);
  }
}

// Writes `save` on the calling thread and keeps its outcome; the queue's lock is not held.
void write_and_note(SaveQueue& queue, const std::string& key, Save save) {
  WriteResult result = write_save(key, save);
  qor::SharedFn<void(const std::string&)> notice;
  {
    std::lock_guard guard(queue.lock);
    notice = note_outcome(queue, key, result, std::move(save.fit), save.writing);
  }
  if (notice) (*notice)(result.reason);
}

// Runs a preparation on the calling thread; nothing may leave the writer thread.
void run_preparation(qor::UniqueFunction<void()>& preparation) {
  try {
    preparation();
  } catch (const std::exception& error) {
    qor::log(qor::Level::Warn, kTarget, "a preparation of preference saves failed: {}",
             error.what());
  } catch (...) {
    qor::log(qor::Level::Warn, kTarget, "a preparation of preference saves failed");
  }
}

void run_writer() {
  SaveQueue& queue = save_queue();
  std::unique_lock guard(queue.lock);
  for (;;) {
    if (!queue.preparations.empty()) {
      qor::UniqueFunction<void()> preparation = std::move(queue.preparations.front());
      queue.preparations.pop_front();
      queue.preparing = true;
      guard.unlock();
      run_preparation(preparation);
      preparation = nullptr;  // what it holds goes on this thread, without the lock
      guard.lock();
      queue.preparing = false;
      queue.changed.notify_all();
      continue;
    }
    const auto due = first_due(queue);
    if (due == queue.pending.end()) {
      wait_for_work(queue, guard);
      continue;
    }
    auto next = queue.pending.extract(due);
    queue.writing = true;
    queue.writing_key = next.key();
    guard.unlock();
    write_and_note(queue, next.key(), std::move(next.mapped()));
    guard.lock();
    queue.writing = false;
    queue.changed.notify_all();
  }
}

// A writer that does not answer (a disk that hung) does not hold the process at its exit.
void flush_at_exit() { (void)flush_saves_within(kExitSaveWait); }

// The saves of one thread whose copies wait until they are due.
struct LaterTakes {
  struct Later {
    SaveTake take;
    SaveFit fit;
    Writing writing = Writing::Whole;
  };
  std::map<std::string, Later, std::less<>> waiting;
  bool scheduled = false;
};

LaterTakes& later_takes() {
  // Leaked: the exit handler's flush may run after the thread's own objects are gone.
  static thread_local LaterTakes& takes = *new LaterTakes;
  return takes;
}

// Whether a save is being written or waits for the writer (a preparation is no save: a copy
// taken meanwhile is written once it ends).
bool writer_busy() {
  SaveQueue& queue = save_queue();
  std::lock_guard guard(queue.lock);
  return queue.writing || !queue.pending.empty();
}

// When a queued save is written: at once, or kSaveTakeDelay later, by the writer's own clock, so
// that it does not share the frame that shows its change.
enum class Wake : std::uint8_t { Now = 0, AfterFrame = 1 };

void queue_save_as(std::string key, Save save, Wake wake = Wake::Now);

// Takes every waiting copy and queues its save.
void take_waiting() {
  std::map<std::string, LaterTakes::Later, std::less<>> due =
      std::exchange(later_takes().waiting, {});
  for (auto& [key, later] : due) {
    queue_save_as(key, Save{later.take(), std::move(later.fit), later.writing});
  }
}

void schedule_takes() {
  LaterTakes& takes = later_takes();
  if (takes.scheduled) return;
  takes.scheduled = true;
  qor_reactive::post_main_task_after(static_cast<std::uint32_t>(kSaveTakeDelay.count()), [] {
    later_takes().scheduled = false;
    if (later_takes().waiting.empty()) return;
    // The write in progress, or the one waiting for the writer, comes first: the copy is not
    // due before it ends, and the changes made meanwhile share it.
    if (writer_busy()) {
      schedule_takes();
      return;
    }
    take_waiting();
  });
}

// Starts the writer once; false when no thread can be made.
bool start_writer(SaveQueue& queue) {
  if (queue.started) return true;
  if (queue.no_thread) return false;
  try {
    std::thread(run_writer).detach();
  } catch (const std::system_error& error) {
    queue.no_thread = true;
    qor::log(qor::Level::Warn, kTarget, "no thread for preference saves ({}); saving in place",
             error.what());
    return false;
  }
  queue.started = true;
  // A program that leaves through exit() still writes what it queued.
  std::atexit(flush_at_exit);
  return true;
}

}  // namespace

void queue_save(std::string key, std::string text) {
  queue_save(std::move(key), ready_text(std::move(text)));
}

void queue_save(std::string key, SaveText make, SaveFit fit) {
  queue_save_as(std::move(key), Save{std::move(make), std::move(fit)});
}

namespace {

void queue_save_as(std::string key, Save save, Wake wake) {
  SaveQueue& queue = save_queue();
  {
    std::lock_guard guard(queue.lock);
    // A newer save holds all a retry would have written.
    if (auto retry = queue.retries.find(key); retry != queue.retries.end()) {
      queue.retries.erase(retry);
    }
    if (start_writer(queue)) {
      if (wake == Wake::AfterFrame) save.due = Clock::now() + kSaveTakeDelay;
      queue.pending.insert_or_assign(std::move(key), std::move(save));
      queue.changed.notify_all();
      return;
    }
  }
  write_and_note(queue, key, std::move(save));
}

}  // namespace

void queue_save_when_due(std::string key, SaveTake take, SaveFit fit) {
  LaterTakes& takes = later_takes();
  // No main loop would run a later check: taken and written at once.
  if (!qor_reactive::main_poster_installed()) {
    queue_save(std::move(key), take(), std::move(fit));
    return;
  }
  // Another key's copy waiting (the section shown, saved after its frame) does not hold this
  // one back to the main loop's next check.
  if (!takes.waiting.contains(key) && !writer_busy()) {
    // Copied now, as the change left the records; the writer, woken at once, would take a core
    // (often the one this thread draws on) for the encoding and the write while the frame that
    // shows the change is still being made.
    queue_save_as(std::move(key), Save{take(), std::move(fit)}, Wake::AfterFrame);
    return;
  }
  takes.waiting.insert_or_assign(std::move(key),
                                 LaterTakes::Later{std::move(take), std::move(fit)});
  schedule_takes();
}

void queue_save_after_frame(std::string key, std::string text) {
  if (!qor_reactive::main_poster_installed()) {
    queue_save_as(std::move(key), Save{ready_text(std::move(text)), {}, Writing::Appended});
    return;
  }
  SaveTake take([text = std::move(text)]() mutable { return ready_text(std::move(text)); });
  later_takes().waiting.insert_or_assign(
      std::move(key), LaterTakes::Later{std::move(take), {}, Writing::Appended});
  schedule_takes();
}

namespace {

// Takes the waiting copies and makes every save due at once; answers with the queue locked.
std::unique_lock<std::mutex> start_flush() {
  take_waiting();
  SaveQueue& queue = save_queue();
  std::unique_lock guard(queue.lock);
  // Every failed save gets one more try now rather than when its retry is due: the store may
  // take it again, and a flush is how the program ends.
  while (!queue.retries.empty()) {
    auto retry = queue.retries.extract(queue.retries.begin());
    queue.pending.try_emplace(retry.key(), Save{ready_text(std::move(retry.mapped().text)),
                                                std::move(retry.mapped().fit),
                                                retry.mapped().writing});
  }
  // What waits for its time is written now: a flush is how the program ends.
  for (auto& [key, save] : queue.pending) save.due = {};
  queue.changed.notify_all();
  return guard;
}

bool flushed(const SaveQueue& queue) {
  return queue.pending.empty() && queue.preparations.empty() && !queue.writing &&
         !queue.preparing;
}

}  // namespace

void flush_saves() {
  std::unique_lock guard = start_flush();
  SaveQueue& queue = save_queue();
  queue.changed.wait(guard, [&] { return flushed(queue); });
}

std::vector<std::string> flush_saves_within(std::chrono::milliseconds wait) {
  return flush_saves_within(wait, wait, {});
}

std::vector<std::string> flush_saves_within(std::chrono::milliseconds wait,
                                            std::chrono::milliseconds grace,
                                            qor::UniqueFunction<void()> before_long_wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock guard = start_flush();
  SaveQueue& queue = save_queue();
  if (queue.changed.wait_for(guard, std::min(grace, wait), [&] { return flushed(queue); })) {
    return {};
  }
  if (before_long_wait) {
    guard.unlock();
    before_long_wait();
    guard.lock();
  }
  if (queue.changed.wait_until(guard, deadline, [&] { return flushed(queue); })) return {};
  std::vector<std::string> unsaved;
  if (queue.writing) unsaved.push_back(queue.writing_key);
  for (const auto& [key, save] : queue.pending) {
    if (!queue.writing || key != queue.writing_key) unsaved.push_back(key);
  }
  guard.unlock();
  for (const std::string& key : unsaved) {
    qor::log(qor::Level::Error, kTarget,
             "could not save `{}` to preferences: the store did not answer within {} ms", key,
             wait.count());
  }
  return unsaved;
}

void prepare_on_writer(qor::UniqueFunction<void()> preparation) {
  SaveQueue& queue = save_queue();
  {
    std::lock_guard guard(queue.lock);
    if (start_writer(queue)) {
      queue.preparations.push_back(std::move(preparation));
      queue.changed.notify_all();
      return;
    }
  }
  run_preparation(preparation);
}

void refuse_saves_of(std::string key, std::string reason) {
  SaveQueue& queue = save_queue();
  std::lock_guard guard(queue.lock);
  queue.refused.insert_or_assign(std::move(key), std::move(reason));
}

std::optional<std::string> last_save_failure() {
  SaveQueue& queue = save_queue();
  std::lock_guard guard(queue.lock);
  if (queue.failing.empty()) return std::nullopt;
  return queue.failing.begin()->second;
}

void on_saves_failing(qor::SharedFn<void(const std::string& reason)> notice) {
  SaveQueue& queue = save_queue();
  std::lock_guard guard(queue.lock);
  queue.notice = std::move(notice);
}

void reset_saves_for_tests() {
  SaveQueue& queue = save_queue();
  std::unique_lock guard(queue.lock);
  queue.changed.wait(guard, [&] {
    return queue.pending.empty() && queue.preparations.empty() && !queue.writing &&
           !queue.preparing;
  });
  queue.retries.clear();
  queue.failing.clear();
  queue.refused.clear();
  queue.notice = nullptr;
}

}  // namespace qor_app
