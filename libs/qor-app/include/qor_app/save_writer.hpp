#pragma once
// Preference saves written on a thread of their own, so that a frame does not wait for the disk.
//
// Saves are written through the preference store (temporary file, fsync, rename) one at a time.
// The writer wakes as soon as a save is queued, so a change is on disk once the write in progress
// (if any) and its own are done: two writes of the store, each with its syncs. kSaveBound is the
// time the program promises for that on a local disk, for a store of up to about 2 MB: a save
// encodes and writes its whole value and the store with it, so past that size the time grows in
// proportion (about 25 ms a write for 7.4 MB on an idle disk). Small interface state is
// appended instead (`queue_save_after_frame`), at a cost independent of the store. A save that has not started yet is
// replaced by a newer one of the same key, which holds all the older one would have written.
// Each write's result is logged under `qor::prefs`: DEBUG "saved `<key>` to preferences", or
// WARN "could not save `<key>` to preferences". A key whose write failed is written again every
// kSaveRetry until it succeeds or a newer save of it comes. Any thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/expected.hpp"
#include "qor/function.hpp"

namespace qor_app {

// How long after the change that queued it a save is on disk (what a process killed later finds).
inline constexpr std::chrono::milliseconds kSaveBound{100};
// How long after a failed write the writer tries it again.
inline constexpr std::chrono::milliseconds kSaveRetry{5000};

// Makes a save's text on the writer thread, just before it is written; an error refuses the
// save. It must only read what it owns.
using SaveText = qor::UniqueFunction<qor::Expected<std::string>()>;

// What a fit answers: the text to write, or none to write the save's text as it is (no copy of
// it is made: it may be the whole store's size).
using FittedText = std::optional<std::string>;

// Fits a save's text to what its key holds on disk, read in place under the store's locks (none
// when it holds nothing; the view lives for the call only), and answers what is written; an
// error refuses the save. `written` then runs once that text is on disk (the text is not kept
// for it). Called on the writer thread, again for each retry.
struct SaveFit {
  qor::SharedFn<qor::Expected<FittedText>(const std::string& text,
                                          std::optional<std::string_view> stored)>
      fit;
  qor::SharedFn<void()> written;
  // Given the save's own text once it is written, for its memory.
  qor::SharedFn<void(std::string text)> recycle;
};

// Queues `text` to be written under the preference `key`. Written at once, on the calling
// thread, when no writer thread can be started.
void queue_save(std::string key, std::string text);

// Queues a save whose text `make` answers on the writer thread, in the same order and with the
// same replacement as `queue_save`. An error is logged as WARN "could not encode `<key>`:
// <error>" and nothing is written. With `fit`, what is written is what it makes of the text.
void queue_save(std::string key, SaveText make, SaveFit fit = {});

// Takes a save's text from a live model on the thread that queued it, answering what the writer
// thread then makes the text from (a copy of the records).
using SaveTake = qor::UniqueFunction<SaveText()>;

// Queues a save of `key` whose copy is taken only once it is due: at once while no save is
// waiting for the writer or being written and no copy of `key` waits (another key's, such as the
// section shown, does not hold it back), else on the first turn of this thread's main loop
// (checked every kSaveTakeDelay) at which no save is waiting for the writer or being written. The changes made during a write
// (a name being typed into a large store) share one copy instead of one each. A copy taken at
// once is written kSaveTakeDelay later, so its encoding and write do not share the frame that
// shows the change; the writer keeps that time itself, so a main loop busy with a long frame
// does not hold the write back. A newer call replaces the take not yet run; `flush_saves` on
// this thread takes it and writes it at once. Main thread; taken and written at once when no
// main loop poster is installed.
void queue_save_when_due(std::string key, SaveTake take, SaveFit fit = {});

// Runs `preparation` on the writer thread ahead of the saves queued after it: work that the
// first save would otherwise do in its own time (encoding every record of a list just loaded),
// done while nothing waits for a save. Starts the writer; run in place when no thread can be
// made. An exception it throws is logged at WARN. `flush_saves` waits for it too.
void prepare_on_writer(qor::UniqueFunction<void()> preparation);

// Queues `text` under `key` as a small piece of interface state (the section shown): never
// before the next check (kSaveTakeDelay), then once no save is waiting for the writer or being
// written, so the write does not share the frame that shows the change and a run of changes is
// written once. It is appended to the store (`prefs_set_appended`), not written with every other
// key, so its cost does not grow with the store. `flush_saves` on this thread queues it at once. Main thread; queued at once when
// no main loop poster is installed.
void queue_save_after_frame(std::string key, std::string text);

// How often a copy waiting for the writer checks whether it is due.
inline constexpr std::chrono::milliseconds kSaveTakeDelay{10};

// Waits until every save queued so far has been written or refused, after taking the copies this
// thread's saves left for later; a save that failed is tried once more at once. Called before a
// key that is saved this way is read back.
void flush_saves();

// How long the program's end waits for the saves still to be written. A store on a disk that
// answers takes well under it (a write of the largest store the store accepts, or a wait for its
// lock among processes, 5 s); one that has not answered by then (a network home that hung) may
// never answer, and the program ends without it.
inline constexpr std::chrono::seconds kExitSaveWait{10};

// As flush_saves, waiting at most `wait`: the keys whose saves were not written or refused by
// then (the one being written first, then those waiting for it), none when every save was; each
// is logged at ERROR, "could not save `<key>` to preferences: the store did not answer within
// <wait> ms". Called as the program ends; an exit handler flushes so too.
std::vector<std::string> flush_saves_within(std::chrono::milliseconds wait);
// As above, running `before_long_wait` on this thread first when the saves are not all written
// within `grace`: what must not wait with them (the windows, which the program's end takes
// down before it waits for a store that does not answer).
std::vector<std::string> flush_saves_within(std::chrono::milliseconds wait,
                                            std::chrono::milliseconds grace,
                                            qor::UniqueFunction<void()> before_long_wait);

// From now on, every save of `key` is refused with `reason` instead of written, as a failed write
// is (logged, told, retried, reported at exit): the key holds something that must not be
// replaced. Any thread.
void refuse_saves_of(std::string key, std::string reason);

// Why the latest write of a key failed, for the first key whose latest write failed; none while
// every key's latest write succeeded.
std::optional<std::string> last_save_failure();

// Called on the writer thread with the reason when a write fails while no key was failing: once
// per run of failures. Replaces the earlier one.
void on_saves_failing(qor::SharedFn<void(const std::string& reason)> notice);

// Test support: forgets failed and refused keys, retries, and the failure notice.
void reset_saves_for_tests();

}  // namespace qor_app
