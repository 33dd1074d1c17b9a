#pragma once
// Preference saves written on a thread of their own, so that a frame does not wait for the disk.
//
// Saves are written through the preference store (temporary file, fsync, rename) one at a time.
// A save that has not started yet is replaced by a newer one of the same key, which holds all
// the older one would have written. Each write's result is logged under `qor::prefs`: DEBUG
// "saved `<key>` to preferences", or WARN "could not save `<key>` to preferences". Any thread.

#include <string>

#include "qor/expected.hpp"
#include "qor/function.hpp"

namespace qor_app {

// Makes a save's text on the writer thread, just before it is written; an error refuses the
// save. It must only read what it owns.
using SaveText = qor::UniqueFunction<qor::Expected<std::string>()>;

// Queues `text` to be written under the preference `key`. Written at once, on the calling
// thread, when no writer thread can be started.
void queue_save(std::string key, std::string text);

// Queues a save whose text `make` answers on the writer thread, in the same order and with the
// same replacement as `queue_save`. An error is logged as WARN "could not encode `<key>`:
// <error>" and nothing is written.
void queue_save(std::string key, SaveText make);

// Waits until every save queued so far has been written or refused. Called before the program
// exits (also from an exit handler) and before a key that is saved this way is read back.
void flush_saves();

}  // namespace qor_app
