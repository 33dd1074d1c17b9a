// Reading a store's edit log.

#include "qor_model/store_edits.hpp"

#include "store_state.hpp"

namespace qor_model {

// Counts records, not distinct keys: a key that three records share answers 3.
std::size_t count_of(const StoreHandle& store, std::uint64_t key) {
  ReadSection s(*store.state);
  return s->index.count(key);
}

std::uint64_t edit_sequence(const StoreHandle& store) {
  ReadSection s(*store.state);
  return s->edits.sequence();
}

// Starting the log, visiting and reading the sequence share one read section, so no write section
// falls between them: passing the returned sequence to read_edits_since picks up right after the
// records visited here.
std::uint64_t follow_records(const StoreHandle& store, RecordVisitor<const qor::AnyBox> visit) {
  ReadSection s(*store.state);
  s->edits.start();
  s->order.for_each([&](Slot slot) { visit.call(visit.context, &s->order.record(slot)); });
  return s->edits.sequence();
}

std::uint64_t start_edit_log(const StoreHandle& store) {
  ReadSection s(*store.state);
  s->edits.start();
  return s->edits.sequence();
}

std::optional<std::uint64_t> read_edits_since(const StoreHandle& store, std::uint64_t sequence,
                                              EditVisitor visit) {
  ReadSection s(*store.state);
  const bool kept = s->edits.since(sequence, [&](const EditLog::Entry& entry) {
    // The record handed along is what the slot holds now, not what it held at the edit, so two
    // Field edits of one record both show its latest value.
    const qor::AnyBox* record = nullptr;
    if (entry.edit.kind == ChangeKind::Insert || entry.edit.kind == ChangeKind::Field) {
      const qor::AnyBox& now = s->order.record(entry.slot);
      if (now.has_value()) record = &now;
    }
    visit.call(visit.context, entry.edit, record);
  });
  if (!kept) return std::nullopt;
  return s->edits.sequence();
}

}  // namespace qor_model
