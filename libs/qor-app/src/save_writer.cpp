// The writer thread of queued preference saves.
#include "qor_app/save_writer.hpp"

#include <condition_variable>
#include <cstdlib>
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

namespace qor_app {
namespace {

constexpr std::string_view kTarget = "qor::prefs";

struct SaveQueue {
  std::mutex lock;
  std::condition_variable changed;
  // Latest text per key, not yet started.
  std::map<std::string, SaveText, std::less<>> pending;
  bool writing = false;
  bool started = false;
  bool no_thread = false;  // the thread could not be made: saves are written in place
};

SaveQueue& save_queue() {
  static SaveQueue& queue = *new SaveQueue;  // leaked: the detached writer uses it until exit
  return queue;
}

bool set_pref(const std::string& key, const std::string& text) {
  // Nothing may leave the writer thread: a write that panics counts as refused.
  try {
    return qor_part_preferences::prefs_set(key, text);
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

void write_save(const std::string& key, SaveText make) {
  const qor::Expected<std::string> text = make_text(make);
  make.reset();  // what the text was made from goes before the write
  if (!text.ok()) {
    qor::log(qor::Level::Warn, kTarget, "could not encode `{}`: {}", key, text.error());
    return;
  }
  if (set_pref(key, text.value())) {
    qor::log(qor::Level::Debug, kTarget, "saved `{}` to preferences", key);
  } else {
    qor::log(qor::Level::Warn, kTarget, "could not save `{}` to preferences", key);
  }
}

void run_writer() {
  SaveQueue& queue = save_queue();
  std::unique_lock guard(queue.lock);
  for (;;) {
    queue.changed.wait(guard, [&] { return !queue.pending.empty(); });
    auto next = queue.pending.extract(queue.pending.begin());
    queue.writing = true;
    guard.unlock();
    write_save(next.key(), std::move(next.mapped()));
    guard.lock();
    queue.writing = false;
    queue.changed.notify_all();
  }
}

void flush_at_exit() { flush_saves(); }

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
  queue_save(std::move(key), SaveText([text = std::move(text)]() mutable {
               return qor::Expected<std::string>(std::move(text));
             }));
}

void queue_save(std::string key, SaveText make) {
  SaveQueue& queue = save_queue();
  {
    std::lock_guard guard(queue.lock);
    if (start_writer(queue)) {
      queue.pending.insert_or_assign(std::move(key), std::move(make));
      queue.changed.notify_all();
      return;
    }
  }
  write_save(key, std::move(make));
}

void flush_saves() {
  SaveQueue& queue = save_queue();
  std::unique_lock guard(queue.lock);
  queue.changed.wait(guard, [&] { return queue.pending.empty() && !queue.writing; });
}

}  // namespace qor_app
