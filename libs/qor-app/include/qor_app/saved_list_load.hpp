#pragma once
// Loading a list saved under a preference key without holding the main thread: the store is read,
// the list decoded and, when it cannot be read, kept aside, on a thread of its own, so that a
// store that stopped answering (a network home that hung) or a very long list leaves the window
// up and answering.

#include <cstdint>
#include <string>

#include "qor/function.hpp"
#include "qor/source_location.hpp"
#include "qor_app/save_merge.hpp"
#include "qor_model/model_store.hpp"

namespace qor_app {

// What a load found under its key.
enum class SavedListFound : std::uint8_t {
  Nothing = 0,     // the key holds nothing (a first start)
  List = 1,        // a list, now the store's records
  Unreadable = 2,  // a text that is not a list, kept aside (`keep_unreadable_list`)
};

// Runs `read` on a thread of its own and then `use` on the main thread: within this call when the
// read ends before `prefs_read_deadline`, else posted to the main loop once it ends (waiting for
// it without bound when no main loop poster is installed). Run in place when no thread can be
// made. Main thread.
void read_off_main_thread(qor::UniqueFunction<void()> read, qor::UniqueFunction<void()> use);

// Reads the text of `key` (flushing the saves queued before), decodes it with `codec`, keeps an
// unreadable one aside (logging at WARN, target `qor::prefs`, "could not read `<key>` from
// preferences: <error>") and digests it, off the main thread (`read_off_main_thread`). Then, on
// the main thread, under the owner current at this call (nothing, when it is gone by then): a
// list replaces the store's records (the transaction "load"), `loaded` is told what was found,
// and the save effect of `save_items_effect` with `codec` is created with the list read as the
// one this process started from. What `loaded` does to the store is therefore not saved until a
// later change.
void load_saved_list(std::string key, qor_model::StoreHandle store, SavedListCodec codec,
                     qor::UniqueFunction<void(SavedListFound)> loaded,
                     qor::SourceLocation loc = qor::SourceLocation::current());

}  // namespace qor_app
