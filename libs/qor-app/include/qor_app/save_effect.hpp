#pragma once
// Persisting a record store under one preference key on every change of the store.

#include <optional>
#include <string>

#include "qor/source_location.hpp"
#include "qor_app/save_merge.hpp"
#include "qor_model/model_store.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_app {

// An effect (priority 1, under the current owner) that, after every change of the store, has the
// records of `store` copied once their save is due (`queue_save_when_due`: the changes made
// until then share one copy) and encoded as one JSON array and written under the preference
// `key` off the main thread (`flush_saves` takes the copy and waits for the write).
// Its first run only subscribes, so loading the model does not write the file back. Failures
// are logged (target `qor::prefs`) and never stop the program; the next change tries again.
// The record type's copies are encoded and dropped on the writer thread. Main thread.
qor_reactive::Effect save_items_effect(std::string key, qor_model::StoreHandle store,
                                       qor::SourceLocation loc = qor::SourceLocation::current());

// As above, for a key that other processes may save too (two windows of the application on one
// store): the text the key holds when the effect is created is the list this process started
// from, and a save that finds the key changed since this process last read or wrote it writes
// the merge of both lists (`merge_saved_lists`). When the list found cannot be read, this
// process's list is written, the one found is kept aside (`keep_unmerged_list`), and the window
// says so ("qor_saves_unmerged").
qor_reactive::Effect save_items_effect(std::string key, qor_model::StoreHandle store,
                                       SavedListCodec codec,
                                       qor::SourceLocation loc = qor::SourceLocation::current());

// As above, with the digest of the text the key held when the list was loaded (none when it held
// nothing) given rather than read: for a list read off the main thread (`load_saved_list`).
qor_reactive::Effect save_items_effect(std::string key, qor_model::StoreHandle store,
                                       SavedListCodec codec, std::optional<SavedListDigest> loaded,
                                       qor::SourceLocation loc = qor::SourceLocation::current());

}  // namespace qor_app
