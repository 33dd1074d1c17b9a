#pragma once
// Following a store's records without reading them all again: a reader reads every record once,
// which starts the store's log of edits, and from then on reads only the edits made since, each
// with the positions it touched. The log keeps the last thousand or so edits; a reader that falls
// further behind, or one from before a load, reads every record again. All untracked:
// `StoreHandle::track` subscribes a reader to every change.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "qor/any_box.hpp"
#include "qor_model/model_change.hpp"
#include "qor_model/model_store.hpp"

namespace qor_model {

// One edit of a store's records as the store's edit log keeps it.
struct StoreEdit {
  ChangeKind kind = ChangeKind::Field;
  // Field: the record's position; Insert: where the record went; Remove and Move: where it was.
  std::size_t position = 0;
  std::size_t to = 0;  // Move: where the record went
  friend bool operator==(const StoreEdit&, const StoreEdit&) = default;
};

// A borrowed visitor of logged edits, each with the record it touched as that record is now.
struct EditVisitor {
  void* context;
  void (*call)(void* context, const StoreEdit& edit, const qor::AnyBox* record);

  template <class F>
  static EditVisitor of(F& f) {
    return {&f,
            [](void* c, const StoreEdit& e, const qor::AnyBox* r) { (*static_cast<F*>(c))(e, r); }};
  }
};

// A number that changes with every edit of the records, field writes and loads included.
std::uint64_t edit_sequence(const StoreHandle& store);

// Calls `visit` with every record in list order under the read lock and starts the store's edit
// log; answers the edit sequence the records are as of.
std::uint64_t follow_records(const StoreHandle& store, RecordVisitor<const qor::AnyBox> visit);

// Starts the store's edit log without reading the records; answers the edit sequence a reader
// that knows the records as they are now follows from.
std::uint64_t start_edit_log(const StoreHandle& store);

// Calls `visit` under the read lock with each edit made after `sequence`, in order, with the
// record it touched as that record is now, and answers the edit sequence the visit brings the
// caller to. A record removed since may come as nullptr or as a record inserted later in its
// place: a later edit of the same visit removes the first either way. None, visiting nothing,
// when the log no longer holds all of them: a load among them, too many of them, or no log
// started when they began.
std::optional<std::uint64_t> read_edits_since(const StoreHandle& store, std::uint64_t sequence,
                                              EditVisitor visit);

// How many records carry `key`.
std::size_t count_of(const StoreHandle& store, std::uint64_t key);

}  // namespace qor_model
