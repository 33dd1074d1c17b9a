#pragma once
// Persisting a record store under one preference key on every change of the store.

#include <string>

#include "qor/source_location.hpp"
#include "qor_model/model_store.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_app {

// An effect (priority 1, under the current owner) that encodes `store` as one JSON array after
// every change of the store and queues it to be written under the preference `key`
// (`queue_save`: written off the main thread; `flush_saves` waits for it). Its first run only
// subscribes, so loading the model does not write the file back. Failures are logged (target
// `qor::prefs`) and never stop the program; the next change tries again. Main thread.
qor_reactive::Effect save_items_effect(std::string key, qor_model::StoreHandle store,
                                       qor::SourceLocation loc = qor::SourceLocation::current());

}  // namespace qor_app
