/*
 * Maps list rows to records of a store: all of them in order, those a filter or hold shows, or ids
 * from a function. With a filter, the store's edits are replayed onto `visible_`, one flag per
 * store position, and changes of the shown rows are noted as splices and counted in
 * `visible_revision_`. A first local removal or move stays an overlay that reads map through while
 * the store is unchanged; further edits work on a copied id list. `refresh_revision` ends local
 * edits and records the revision `as_refreshed` compares with.
 */
#include "qor_pieces/structure/store_rows.hpp"

#include <algorithm>
#include <limits>

#include "qor/source_location.hpp"
#include "qor_model/model_runtime.hpp"
#include "qor_model/store_edits.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

std::uint64_t current_revision(const qor_model::StoreHandle& store) {
  return qor_reactive::untracked([&] { return store.list_revision(); });
}

}  // namespace

// What a local edit is dated by. With a filter it is the edit sequence, because a write to a field
// can also change which rows are shown.
std::uint64_t StoreRows::store_revision() const {
  if (filter_) return qor_model::edit_sequence(store_);
  return current_revision(store_);
}

void StoreRows::follow_store(bool full) const {
  if (!filter_) return;
  // Only a new hold is taken here. A hold that has become none keeps its record shown until
  // `follow_query` releases it.
  const std::optional<std::uint64_t> live = live_hold();
  follow_edits(full, live);
  // A hold takes its record at once.
  if (live && live != held_) move_hold(live);
}

void StoreRows::follow_edits(bool full, std::optional<std::uint64_t> live) const {
  // The sequence the flags were last brought up to; when the store has not moved past it and no
  // full read is asked for, they still hold.
  if (!full && followed_ && *followed_ == qor_model::edit_sequence(store_)) return;
  auto visible = visible_.borrow_mut();
  // Unknown until the flags are whole again: a query that throws halfway leaves the next read
  // to read every record.
  const std::optional<std::uint64_t> from = std::exchange(followed_, std::nullopt);
  const bool indexed = filter_->keeps_index();
  bool changed = false;
  std::optional<std::uint64_t> reached;
  // Whether the hold keeps `record` shown: the record it holds, or the one it takes now.
  const auto held = [&](const qor::AnyBox* record) {
    if (record == nullptr || (!held_ && !live)) return false;
    const std::optional<std::uint64_t> key = filter_->key_of(*record);
    return key.has_value() && (key == held_ || key == live);
  };
  // An index follows the edits even when a new query reads every flag again: the edits cost
  // less than the records.
  if (from && (!full || indexed)) {
    // Nothing is noted until `take_row_changes` has started a list.
    auto note = [this](std::size_t row, std::size_t removed, std::size_t added) {
      if (row_changes_) row_changes_->push_back(RowSplice{row, removed, added});
    };
    // The index's answer for an insert or a write: the record's flag under the query.
    auto index = [&](const qor_model::StoreEdit& edit, const qor::AnyBox* record) {
      switch (edit.kind) {
        case qor_model::ChangeKind::Insert:
          return filter_->index_insert(edit.position, record);
        case qor_model::ChangeKind::Remove:
          // Removals and moves need no answer from the index, since `apply` takes their flag from
          // `visible_`.
          filter_->index_erase(edit.position);
          return false;
        case qor_model::ChangeKind::Move:
          filter_->index_move(edit.position, edit.to);
          return false;
        case qor_model::ChangeKind::Field:
          return filter_->index_set(edit.position, record);
      }
      return false;
    };
    auto apply = [&](const qor_model::StoreEdit& edit, const qor::AnyBox* record) {
      // The index takes the edit before the `full` check: the flags are read from it afterwards,
      // and a skipped edit would leave it out of step.
      const bool indexed_shown = indexed && index(edit, record);
      if (full) return;
      const auto shows = [&] {
        if (indexed) return indexed_shown;
        return record != nullptr && filter_->test(*record);
      };
      switch (edit.kind) {
        case qor_model::ChangeKind::Insert: {
          const bool shown = shows() || held(record);
          visible->insert(edit.position, shown);
          // The rank counts the shown records before a position, which is its row. Inserting a
          // shown record at 2 into flags 1, 0, 1 notes row 1.
          if (shown) note(visible->rank(edit.position), 0, 1);
          changed = changed || shown;
          break;
        }
        case qor_model::ChangeKind::Remove: {
          const std::size_t row = visible->rank(edit.position);
          const bool shown = visible->erase(edit.position);
          if (shown) note(row, 1, 0);
          changed = shown || changed;
          break;
        }
        case qor_model::ChangeKind::Move: {
          // A shown record that passes only hidden ones keeps its row.
          const std::size_t row = visible->rank(edit.position);
          const bool shown = visible->erase(edit.position);
          visible->insert(edit.to, shown);
          const std::size_t to = visible->rank(edit.to);
          // With flags 1, 0, 1, moving position 0 to 1 keeps row 0, so nothing is noted. Moving it
          // to 2 gives row 1: one row removed at 0, then one added at 1, counted after the
          // removal.
          if (shown && to != row) {
            note(row, 1, 0);
            note(to, 0, 1);
          }
          changed = changed || (shown && to != row);
          break;
        }
        case qor_model::ChangeKind::Field: {
          const bool shown = shows() || held(record);
          // The rank depends on earlier positions only, so the row is the same before and after
          // this write.
          const bool was = visible->set(edit.position, shown);
          if (was != shown) note(visible->rank(edit.position), was ? 1 : 0, shown ? 1 : 0);
          changed = was != shown || changed;
          break;
        }
      }
    };
    // Without a result the edits since `from` could not be replayed, and the block below reads the
    // records instead.
    reached = qor_model::read_edits_since(store_, *from, qor_model::EditVisitor::of(apply));
  }
  if (full || !reached) {
    // Every record again: at the first read, after a load or a long run of edits, or for a new
    // query (from the index when it is up to date). A new query that shows the same records
    // changes no row.
    VisibleRows fresh;
    std::uint64_t read_at = 0;
    if (indexed && reached) {
      read_at = *reached;
    } else {
      // The index has missed edits, so it is filled again from nothing. The largest position lies
      // past any end, so each record is appended.
      if (indexed) filter_->index_clear();
      auto read = [&](const qor::AnyBox* record) {
        if (indexed) {
          filter_->index_insert(std::numeric_limits<std::size_t>::max(), record);
        } else {
          fresh.push_back(record != nullptr && filter_->test(*record));
        }
      };
      read_at =
          qor_model::follow_records(store_, qor_model::RecordVisitor<const qor::AnyBox>::of(read));
    }
    if (indexed) filter_->index_flags(fresh);
    // The query's flags know nothing of a hold, so its records are shown on top of them. The old
    // one is included because `move_hold`, which runs later, is what releases it.
    for (const std::optional<std::uint64_t>& key : {held_, live}) {
      if (!key) continue;
      const std::optional<std::size_t> at = store_.position_of(*key);
      if (at && *at < fresh.size()) fresh.set(*at, true);
    }
    // The same flags mean the same rows only over the same records in the same order.
    changed = !from || *from != read_at || !(fresh == *visible);
    reached = read_at;
    *visible = std::move(fresh);
    // Splices noted so far cannot describe a full read. With the list gone, `take_row_changes`
    // returns none once and starts a new one.
    if (changed) row_changes_.reset();
  }
  followed_ = reached;
  if (changed) ++visible_revision_;
}

std::optional<std::uint64_t> StoreRows::live_hold() const {
  if (!held_fn_) return std::nullopt;
  return qor_reactive::untracked([&] { return (**held_fn_)(); });
}

// Moves the hold to `next` and flags both records again; the result tells whether any row changed.
bool StoreRows::move_hold(std::optional<std::uint64_t> next) const {
  const std::optional<std::uint64_t> was = std::exchange(held_, next);
  if (was == next) return false;
  bool changed = false;
  const auto reflag = [&](std::uint64_t key) {
    const std::optional<std::size_t> at = store_.position_of(key);
    if (!at) return;
    // `held_` is already the new key here, so the new record is shown whatever the filter says,
    // while the old one is put to the filter again.
    bool shown = held_ == key;
    if (!shown) {
      auto read = [&](const qor::AnyBox* record) {
        shown = record != nullptr && filter_->test(*record);
      };
      store_.read_record(key, qor_model::RecordVisitor<const qor::AnyBox>::of(read));
    }
    auto visible = visible_.borrow_mut();
    // `set` returns the former flag, so an equal one means no row changed and nothing is noted.
    if (*at >= visible->size() || visible->set(*at, shown) == shown) return;
    if (row_changes_) {
      row_changes_->push_back(RowSplice{visible->rank(*at), shown ? 0U : 1U, shown ? 1U : 0U});
    }
    changed = true;
  };
  // The order matters for the splices, as each counts rows after the one before. With flags 1, 1,
  // 0 and the hold going from position 0 to 2, row 0 is removed first, and the new row is then 1,
  // not 2.
  if (was) reflag(*was);
  if (next) reflag(*next);
  if (changed) ++visible_revision_;
  return changed;
}

std::size_t StoreRows::base_count() const {
  if (!filter_) return store_.size();
  follow_store(false);
  return visible_.borrow()->shown();
}

std::optional<std::uint64_t> StoreRows::base_key_at(std::size_t position) const {
  if (!filter_) return store_.key_at(position);
  follow_store(false);
  std::size_t at = 0;
  {
    auto visible = visible_.borrow();
    if (position >= visible->shown()) return std::nullopt;
    // The reverse of `rank`: with flags 0, 1, 1, row 1 is store position 2.
    at = visible->select(position);
  }
  return store_.key_at(at);
}

std::optional<std::size_t> StoreRows::base_position_of(std::uint64_t key) const {
  if (!filter_) return store_.position_of(key);
  follow_store(false);
  const std::optional<std::size_t> first = store_.position_of(key);
  if (!first) return std::nullopt;
  {
    auto visible = visible_.borrow();
    if (visible->is_shown(*first)) return visible->rank(*first);
  }
  // The first record with the key is hidden; a later one may be shown.
  if (qor_model::count_of(store_, key) < 2) return std::nullopt;
  // The slow way, taken only for keys that occur more than once. An index into the shown keys is
  // already a row.
  const std::vector<std::uint64_t> keys = base_keys();
  const auto found = std::find(keys.begin(), keys.end(), key);
  if (found == keys.end()) return std::nullopt;
  return static_cast<std::size_t>(found - keys.begin());
}

std::vector<std::uint64_t> StoreRows::base_keys() const {
  if (!filter_) return store_.keys();
  follow_store(false);
  // Holds one key for each store position, so the flagged positions index it directly.
  const std::vector<std::uint64_t> all = qor_reactive::untracked([&] { return store_.keys(); });
  std::vector<std::uint64_t> shown;
  auto visible = visible_.borrow();
  shown.reserve(visible->shown());
  visible->for_each_shown([&](std::size_t position) { shown.push_back(all[position]); });
  return shown;
}

// The local edit counts only while the store is at the revision it was made over. After any later
// change this is none, and reads show the store as it is.
std::optional<StoreRows::LocalEdit> StoreRows::overlay() const {
  const std::optional<LocalEdit> edit = *local_.borrow();
  if (!edit || store_revision() != edit->revision) return std::nullopt;
  return edit;
}

// Whether the store's single change since the local edit had the same result, judged by the
// store's own rows without the overlay. After a removal from 5 rows, 4 must be left and the key
// must be gone.
bool StoreRows::echoes(const LocalEdit& edit) const {
  if (store_revision() != edit.revision + 1) return false;
  if (!edit.move) {
    return base_count() + 1 == edit.size && !base_position_of(edit.key).has_value();
  }
  // One move that leaves `key` at `to` moved `key` itself, or, for a neighbour's swap, moved
  // the neighbour across it: then the neighbour is where `key` was.
  const bool neighbours = edit.from + 1 == edit.to || edit.to + 1 == edit.from;
  return base_count() == edit.size && base_key_at(edit.to) == edit.key &&
         (!neighbours || base_key_at(edit.from) == edit.partner);
}

void StoreRows::settle_local_edit() {
  // The edit is dropped whether or not the store repeated it; only the answer is kept.
  const std::optional<LocalEdit> edit = std::exchange(*local_.borrow_mut(), std::nullopt);
  *echoed_.borrow_mut() = edit && echoes(*edit);
}

std::vector<std::uint64_t> StoreRows::refresh() {
  if (filter_) {
    refresh_revision();
    return keys();
  }
  if (!ids_fn_) {
    settle_local_edit();
    *edited_.borrow_mut() = false;
    ids_.borrow_mut()->clear();
    return store_.keys();
  }
  // The ids are kept as well as returned, for the reads that do not go to the store.
  std::vector<std::uint64_t> ids = (**ids_fn_)();
  *ids_.borrow_mut() = ids;
  return ids;
}

void StoreRows::follow_query() const {
  const bool requeried = filter_->requery();
  // Called tracked, unlike in `live_hold`, so the running computation depends on the hold and runs
  // again when it changes.
  const std::optional<std::uint64_t> held = held_fn_ ? (**held_fn_)() : std::nullopt;
  bool moved = false;
  qor_reactive::untracked([&] {
    // The edits come first, so that `move_hold` looks up positions in flags that match the store.
    follow_edits(requeried, live_hold());
    moved = move_hold(held);
  });
  // The rows a local edit left are no echo of a new query or hold.
  if (requeried || moved) *local_.borrow_mut() = std::nullopt;
}

std::size_t StoreRows::shown_count() const {
  if (ids_fn_) return (**ids_fn_)().size();
  if (!filter_) {
    (void)store_.list_revision();
    return store_.size();
  }
  follow_query();
  // `follow_query` reads the store's edits untracked, so the dependency on the store is made here.
  store_.track();
  return visible_.borrow()->shown();
}

// Asks the id function or the filter anew, not the rows of the last refresh, and leaves no
// dependency behind.
std::optional<std::uint64_t> StoreRows::shown_id_at(std::size_t position) const {
  return qor_reactive::untracked([&]() -> std::optional<std::uint64_t> {
    if (ids_fn_) {
      const std::vector<std::uint64_t> ids = (**ids_fn_)();
      if (position >= ids.size()) return std::nullopt;
      return ids[position];
    }
    if (filter_) follow_query();
    return base_key_at(position);
  });
}

std::optional<std::uint64_t> StoreRows::refresh_revision() {
  if (ids_fn_) return std::nullopt;
  std::uint64_t revision = 0;
  // With a filter the revision is that of the shown rows, so edits that touch hidden records alone
  // leave it unchanged.
  if (filter_) {
    follow_query();
    store_.track();
    revision = visible_revision_;
  } else {
    revision = store_.list_revision();
  }
  // Comes after `follow_query`, which drops the local edit when the query or hold changed, so such
  // a change is not taken for an echo.
  qor_reactive::untracked([&] { settle_local_edit(); });
  *edited_.borrow_mut() = false;
  ids_.borrow_mut()->clear();
  *refreshed_revision_.borrow_mut() = revision;
  return revision;
}

// Hands over the splices since the last call, in the order they apply. None means they are not
// known, as on the first call, and that collecting starts now.
std::optional<std::vector<RowSplice>> StoreRows::take_row_changes() {
  if (ids_fn_) return std::nullopt;
  if (filter_) {
    follow_store(false);
    return std::exchange(row_changes_, std::vector<RowSplice>{});
  }
  std::optional<std::vector<RowSplice>> taken;
  if (changes_from_) {
    std::vector<RowSplice> changes;
    auto apply = [&](const qor_model::StoreEdit& edit, const qor::AnyBox*) {
      switch (edit.kind) {
        case qor_model::ChangeKind::Insert:
          changes.push_back({edit.position, 0, 1});
          break;
        case qor_model::ChangeKind::Remove:
          changes.push_back({edit.position, 1, 0});
          break;
        case qor_model::ChangeKind::Move:
          if (edit.position != edit.to) {
            changes.push_back({edit.position, 1, 0});
            changes.push_back({edit.to, 0, 1});
          }
          break;
        case qor_model::ChangeKind::Field:
          break;
      }
    };
    // The splices count only when the whole run could be replayed; otherwise the partial list is
    // dropped and the log starts afresh below.
    if (const std::optional<std::uint64_t> reached = qor_model::read_edits_since(
            store_, *changes_from_, qor_model::EditVisitor::of(apply))) {
      changes_from_ = *reached;
      taken = std::move(changes);
    }
  }
  if (!taken) changes_from_ = qor_model::start_edit_log(store_);
  return taken;
}

bool StoreRows::as_refreshed() const {
  // Rows from the id function or a copied list do not follow the store, so no store change makes
  // them stale.
  if (ids_fn_ || *edited_.borrow()) return true;
  if (filter_) {
    follow_store(false);
    return visible_revision_ == *refreshed_revision_.borrow();
  }
  return current_revision(store_) == *refreshed_revision_.borrow();
}

std::size_t StoreRows::row_count() const {
  if (reads_store()) {
    const std::optional<LocalEdit> edit = overlay();
    return base_count() - (edit && !edit->move ? 1 : 0);
  }
  return ids_.borrow()->size();
}

std::optional<std::uint64_t> StoreRows::id_at(std::size_t position) const {
  if (reads_store()) {
    const std::optional<LocalEdit> edit = overlay();
    if (!edit) return base_key_at(position);
    // With row 1 removed, rows from 1 on read the store's next row: 1 reads 2.
    if (!edit->move) return base_key_at(position < edit->from ? position : position + 1);
    // Moving row 0 to 2 in A, B, C, D shows B, C, A, D: row 2 reads store row 0, rows 0 and 1 read
    // one further, and row 3 is untouched. A move towards the front shifts the rows between the
    // other way.
    if (position == edit->to) return base_key_at(edit->from);
    if (edit->from < edit->to && position >= edit->from && position < edit->to) {
      return base_key_at(position + 1);
    }
    if (edit->to < edit->from && position > edit->to && position <= edit->from) {
      return base_key_at(position - 1);
    }
    return base_key_at(position);
  }
  auto ids = ids_.borrow();
  if (position >= ids->size()) return std::nullopt;
  return (*ids)[position];
}

std::uint64_t StoreRows::key_at(std::size_t position) const { return id_at(position).value_or(0); }

std::vector<std::uint64_t> StoreRows::keys() const {
  if (reads_store()) {
    std::vector<std::uint64_t> ids = base_keys();
    if (const std::optional<LocalEdit> edit = overlay()) {
      if (edit->move) {
        detail::move_element(ids, edit->from, edit->to);
      } else {
        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(edit->from));
      }
    }
    return ids;
  }
  return *ids_.borrow();
}

// The reverse of `id_at`: finds the store's row, then maps it through the local edit. After moving
// 0 to 2, store row 0 is at 2, and rows 1 and 2 are at 0 and 1.
std::optional<std::size_t> StoreRows::position_of(std::uint64_t key) const {
  if (reads_store()) {
    const std::optional<std::size_t> at = base_position_of(key);
    const std::optional<LocalEdit> edit = overlay();
    if (!at || !edit) return at;
    if (!edit->move) {
      if (*at == edit->from) return std::nullopt;
      return *at > edit->from ? *at - 1 : *at;
    }
    if (*at == edit->from) return edit->to;
    if (edit->from<edit->to&& * at> edit->from && *at <= edit->to) return *at - 1;
    if (edit->to < edit->from && *at >= edit->to && *at < edit->from) return *at + 1;
    return at;
  }
  auto ids = ids_.borrow();
  auto found = std::find(ids->begin(), ids->end(), key);
  if (found == ids->end()) return std::nullopt;
  return static_cast<std::size_t>(found - ids->begin());
}

void StoreRows::copy_ids_for_edit() {
  if (!reads_store()) return;
  // Read while the overlay still applies, so the copy includes the first local edit. The lines
  // below end that overlay.
  std::vector<std::uint64_t> ids = qor_reactive::untracked([&] { return keys(); });
  *ids_.borrow_mut() = std::move(ids);
  *edited_.borrow_mut() = true;
  *local_.borrow_mut() = std::nullopt;
}

bool StoreRows::remember_edit(bool move, std::size_t from, std::size_t to) {
  // A second edit before the refresh, or one over a store changed since, works on a copy.
  if (!reads_store() || local_.borrow()->has_value() || !as_refreshed()) return false;
  const std::size_t size = base_count();
  // A position out of range is left to the copying path, which refuses it itself.
  if (from >= size || (move && to >= size)) return false;
  LocalEdit edit;
  edit.move = move;
  edit.from = from;
  edit.to = to;
  // The range check above is what lets these lookups be dereferenced.
  edit.key = *base_key_at(from);
  if (move) edit.partner = *base_key_at(to);
  // Size and revision are those before the edit; `echoes` expects the store exactly one revision
  // later.
  edit.size = size;
  edit.revision = store_revision();
  *local_.borrow_mut() = edit;
  return true;
}

bool StoreRows::remove_at(std::size_t position) {
  if (remember_edit(false, position, 0)) return true;
  copy_ids_for_edit();
  auto ids = ids_.borrow_mut();
  if (position >= ids->size()) return false;
  ids->erase(ids->begin() + static_cast<std::ptrdiff_t>(position));
  return true;
}

bool StoreRows::move_id(std::size_t from, std::size_t to) {
  // Moving a row onto itself records no edit and only tells whether the row exists.
  if (from == to) return from < row_count();
  if (remember_edit(true, from, to)) return true;
  copy_ids_for_edit();
  return detail::move_element(*ids_.borrow_mut(), from, to);
}

std::optional<RecordRef> StoreRows::key_of(std::size_t position) const {
  const std::optional<std::uint64_t> id = id_at(position);
  if (!id) return std::nullopt;
  const qor_model::ModelKey key = qor_model::ModelRuntime::intern_key({store_.store_key, *id});
  if (store_.state == nullptr) return std::nullopt;
  return RecordRef{store_, *id, key};
}

// The signal starts with the id now at `position`; `rebind_at` later points the same cell at
// another record.
std::optional<StoreRows::RowSignals> StoreRows::row_signals_at(std::size_t position) const {
  static constexpr qor::SourceLocation kCreatedAt = qor::SourceLocation::current();
  const std::optional<std::uint64_t> id = id_at(position);
  if (!id) return std::nullopt;
  return RowSignals{qor_reactive::Signal<std::uint64_t>::create(*id, kCreatedAt), store_};
}

// A position without a row leaves the cell on its last record.
void StoreRows::rebind_at(const RowSignals& cell, std::size_t position) const {
  // A refresh rebinds every shown cell: one still showing its record must not refill its content
  // (which follows the record's fields on its own).
  if (const std::optional<std::uint64_t> id = id_at(position)) cell.id.set_if_changed(*id);
}

}  // namespace qor_pieces
