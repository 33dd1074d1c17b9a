// Reading a saved list off the main thread and handing it to the main thread.
#include "qor_app/saved_list_load.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "qor/log.hpp"
#include "qor_app/save_effect.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_app/unreadable_list.hpp"
#include "qor_model/store_snapshot.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_app {
namespace {

// Reads a saved list from the preference store on a detached thread, decodes it there, and gives
// the records to the model store on the main thread. load_saved_list makes a read step and a use
// step that share one ReadList. read_off_main_thread runs use only after read has ended, so
// ReadList needs no lock. The caller waits up to a deadline; a later result arrives as a posted
// task.
constexpr std::string_view kLoadLogTarget = "qor::prefs";

// Held by both threads through a shared_ptr, since the caller may return before the read ends.
// `lock` decides who handles `use`: the caller if `done` came first, the reader if `posted` did.
struct Handoff {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  bool posted = false;  // the main thread went on: `use` is posted once the read ends
  qor::UniqueFunction<void()> use;
};

// An exception leaving a thread would end the process. A read that throws still counts as ended;
// load_saved_list then reports Nothing, because its ReadList is assigned only when read_list
// returns.
void run_read(qor::UniqueFunction<void()>& read) {
  try {
    read();
  } catch (const std::exception& error) {
    qor::log(qor::Level::Warn, kLoadLogTarget, "a read of the preference store failed: {}",
             error.what());
  } catch (...) {
    qor::log(qor::Level::Warn, kLoadLogTarget, "a read of the preference store failed");
  }
}

struct ReadList {
  SavedListFound found = SavedListFound::Nothing;
  std::vector<qor::AnyBox> records;
  std::optional<SavedListDigest> base;
};

// A key with neither readable text nor a damaged line stays Nothing, without a base.
ReadList read_list(const std::string& key, const qor_model::RecordOps& ops,
                   const SavedListCodec& codec) {
  ReadList read;
  if (std::optional<std::string> stored = qor_part_preferences::prefs_get(key)) {
    qor::Expected<std::vector<qor::AnyBox>> records = (*codec.decode)(*stored);
    if (records.ok()) {
      read.found = SavedListFound::List;
      read.records = std::move(records).value();
      read.base = digest_decoded_list(ops, *stored, &read.records);
    } else {
      qor::log(qor::Level::Warn, kLoadLogTarget, "could not read `{}` from preferences: {}", key,
               records.error());
      read.found = SavedListFound::Unreadable;
      // The first save after start would replace it: keep it aside for the user to recover.
      read.base = digest_decoded_list(ops, *stored, nullptr);
      (void)keep_unreadable_list(key, *stored);
    }
  } else if (std::optional<std::string> damaged = qor_part_preferences::prefs_get_unreadable(key)) {
    // A line the store cannot read as text (a bad byte in it) is a list that cannot be read.
    qor::log(qor::Level::Warn, kLoadLogTarget,
             "could not read `{}` from preferences: it holds bytes that are not UTF-8 text", key);
    // `base` stays empty here, unlike for text that was read but not decoded.
    read.found = SavedListFound::Unreadable;
    (void)keep_unreadable_list(key, *damaged);
  }
  return read;
}

}  // namespace

void read_off_main_thread(qor::UniqueFunction<void()> read, qor::UniqueFunction<void()> use) {
  auto handoff = std::make_shared<Handoff>();
  try {
    std::thread([handoff, read = std::move(read)]() mutable {
      run_read(read);
      std::lock_guard guard(handoff->lock);
      handoff->done = true;
      if (handoff->posted) {
        qor_reactive::try_post_main_task(std::move(handoff->use));
      } else {
        handoff->ended.notify_all();
      }
    }).detach();
  } catch (const std::system_error&) {
    run_read(read);
    use();
    return;
  }
  std::unique_lock guard(handoff->lock);
  // Without a main loop a posted `use` could not run, so the wait has no limit and the comma
  // expression yields true. With one, a deadline already past still checks `done` once.
  const bool ended =
      qor_reactive::main_poster_installed()
          ? handoff->ended.wait_until(guard, qor_part_preferences::prefs_read_deadline(),
                                      [&] { return handoff->done; })
          : (handoff->ended.wait(guard, [&] { return handoff->done; }), true);
  if (ended) {
    guard.unlock();
    use();
    return;
  }
  // The lock has been held since `done` was found false, so the reader cannot finish between that
  // check and `posted`.
  handoff->use = std::move(use);
  handoff->posted = true;
}

void load_saved_list(std::string key, qor_model::StoreHandle store, SavedListCodec codec,
                     qor::UniqueFunction<void(SavedListFound)> loaded, qor::SourceLocation loc) {
  flush_saves();  // the list an earlier load saved is read back
  const qor_model::RecordOps* ops = qor_model::StoreSnapshot::of(store).ops();
  auto read = std::make_shared<ReadList>();
  // Captured now because `use` may run later from the main loop, outside this owner.
  const qor_reactive::OwnerKey owner = qor_reactive::current_owner();
  read_off_main_thread(
      [read, key, ops, codec] { *read = read_list(key, *ops, codec); },
      [read, key, store, codec, owner,
       loaded = std::move(loaded), loc]() mutable {
        // A dead owner drops the whole result: no records loaded, no callback, no saving set up.
        if (!qor_reactive::owner_alive(owner)) return;
        qor_reactive::with_owner(owner, [&] {
          // Records go in before `loaded` runs, so the callback finds them in the store.
          if (read->found == SavedListFound::List) store.load("load", std::move(read->records));
          loaded(read->found);
          (void)save_items_effect(key, store, codec, std::move(read->base), loc);
        });
      });
}

}  // namespace qor_app
