#pragma once
// Preference saves written on a thread of their own, so that a frame does not wait for the disk.
//
// Saves are written through the preference store (temporary file, fsync, rename) one at a time.
// A save that has not started yet is replaced by a newer one of the same key, which holds all
// the older one would have written. Each write's result is logged under `qor::prefs`: DEBUG
// "saved `<key>` to preferences", or WARN "could not save `<key>` to preferences". Any thread.

#include <string>

namespace qor_app {

// Queues `text` to be written under the preference `key`. Written at once, on the calling
// thread, when no writer thread can be started.
void queue_save(std::string key, std::string text);

// Waits until every save queued so far has been written or refused. Called before the program
// exits (also from an exit handler) and before a key that is saved this way is read back.
void flush_saves();

}  // namespace qor_app
