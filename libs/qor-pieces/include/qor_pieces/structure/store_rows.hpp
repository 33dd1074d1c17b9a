#pragma once
// `StoreRows`: a List's rows as record ids of a model store: all of the store's records in store
// order, the records a query accepts (in store order), or the ids an application closure yields.
// The id is the row key itself; callbacks get a `RecordRef` of the row's record. All of a store's
// records are read through to the store, and the accepted records through a bit per record that
// follows the store's edits, so a change costs the same whatever the store's size; the ids of a
// closure are kept in a cache.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_model/model_key.hpp"
#include "qor_model/model_store.hpp"
#include "qor_pieces/structure/list_rows.hpp"
#include "qor_pieces/structure/search_index.hpp"
#include "qor_pieces/structure/visible_rows.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

// One record of a store, as a List hands it to callbacks.
struct RecordRef {
  qor_model::StoreHandle store;
  std::uint64_t id = 0;
  // The record's change key, interned under the store's key.
  qor_model::ModelKey key;
};

// Which records the rows of a query show: the query, read with tracking, and the test of one
// record against the query last read.
class RecordFilter {
 public:
  virtual ~RecordFilter() = default;
  // Reads the query; true when it differs from the one read before (or none was).
  virtual bool requery() = 0;
  virtual bool test(const qor::AnyBox& record) const = 0;
  // The key of one of the store's records; none for a record of another type.
  virtual std::optional<std::uint64_t> key_of(const qor::AnyBox& record) const = 0;

  // A filter that keeps an index of the records follows every edit of the store through the
  // calls below (positions as the store's edit log gives them; a record gone when its edit is
  // read comes as nullptr), and answers every record's flag from its index alone after a new
  // query, instead of reading every record again. An insert and a write answer the record's
  // flag under the query last read.
  virtual bool keeps_index() const { return false; }
  virtual void index_clear() {}
  virtual bool index_insert(std::size_t /*position*/, const qor::AnyBox* /*record*/) {
    return false;
  }
  virtual void index_erase(std::size_t /*position*/) {}
  virtual bool index_set(std::size_t /*position*/, const qor::AnyBox* /*record*/) { return false; }
  virtual void index_move(std::size_t /*from*/, std::size_t /*to*/) {}
  // Appends every record's flag under the query last read.
  virtual void index_flags(VisibleRows& /*rows*/) const {}
};

namespace detail {

template <class R>
std::optional<std::uint64_t> record_key(const qor::AnyBox& record) {
  const R* typed = record.get_if<R>();
  if (typed == nullptr) return std::nullopt;
  return qor_model::detail::record_key_part(*typed);
}

template <class R, class Query, class Matches>
class QueryFilter final : public RecordFilter {
 public:
  using Value = std::decay_t<std::invoke_result_t<Query&>>;
  QueryFilter(Query query, Matches matches)
      : query_(std::move(query)), matches_(std::move(matches)) {}

  bool requery() override {
    Value next = query_();
    if (current_ && *current_ == next) return false;
    current_ = std::move(next);
    return true;
  }
  bool test(const qor::AnyBox& record) const override {
    const R* typed = record.get_if<R>();
    return typed != nullptr && current_ && static_cast<bool>(matches_(*current_, *typed));
  }
  std::optional<std::uint64_t> key_of(const qor::AnyBox& record) const override {
    return record_key<R>(record);
  }

 private:
  Query query_;
  Matches matches_;
  std::optional<Value> current_;
};

// A text search over a store's records: `entry_of(record)` gives each record's folded text and
// marks, kept in a `SearchIndex` that follows the store's edits.
template <class R, class Query, class EntryOf>
class SearchFilter final : public RecordFilter {
 public:
  SearchFilter(Query query, EntryOf entry_of)
      : query_(std::move(query)), entry_of_(std::move(entry_of)) {}

  bool requery() override {
    SearchQuery next = query_();
    if (current_ && *current_ == next) return false;
    current_ = std::move(next);
    return true;
  }
  bool test(const qor::AnyBox& record) const override {
    const R* typed = record.get_if<R>();
    return typed != nullptr && current_ && search_accepts(*current_, entry_of_(*typed));
  }
  std::optional<std::uint64_t> key_of(const qor::AnyBox& record) const override {
    return record_key<R>(record);
  }

  bool keeps_index() const override { return true; }
  void index_clear() override { index_.clear(); }
  bool index_insert(std::size_t position, const qor::AnyBox* record) override {
    const std::optional<SearchEntry> entry = entry_of_record(record);
    index_.insert(position, entry ? &*entry : nullptr);
    return accepts(entry);
  }
  void index_erase(std::size_t position) override { index_.erase(position); }
  bool index_set(std::size_t position, const qor::AnyBox* record) override {
    const std::optional<SearchEntry> entry = entry_of_record(record);
    index_.set(position, entry ? &*entry : nullptr);
    return accepts(entry);
  }
  void index_move(std::size_t from, std::size_t to) override { index_.move(from, to); }
  void index_flags(VisibleRows& rows) const override {
    if (current_) index_.accepted(*current_, rows);
  }

 private:
  bool accepts(const std::optional<SearchEntry>& entry) const {
    return entry && current_ && search_accepts(*current_, *entry);
  }
  std::optional<SearchEntry> entry_of_record(const qor::AnyBox* record) const {
    const R* typed = record != nullptr ? record->get_if<R>() : nullptr;
    if (typed == nullptr) return std::nullopt;
    return entry_of_(*typed);
  }

  Query query_;
  EntryOf entry_of_;
  std::optional<SearchQuery> current_;
  SearchIndex index_;
};

}  // namespace detail

class StoreRows final : public ListRows {
 public:
  using Key = RecordRef;
  using IdsFn = qor::SharedFn<std::vector<std::uint64_t>()>;
  using HeldFn = qor::SharedFn<std::optional<std::uint64_t>()>;
  // What a realised cell's content reads: the id of its record, and the store it lives in.
  struct RowSignals {
    qor_reactive::Signal<std::uint64_t> id;
    qor_model::StoreHandle store;
  };

  explicit StoreRows(qor_model::StoreHandle store, std::optional<IdsFn> ids = std::nullopt)
      : store_(store), ids_fn_(std::move(ids)) {}
  StoreRows(qor_model::StoreHandle store, std::shared_ptr<RecordFilter> filter)
      : store_(store), filter_(std::move(filter)) {}

  static std::shared_ptr<StoreRows> all(qor_model::StoreHandle store) {
    return std::make_shared<StoreRows>(store);
  }
  template <class F>
  static std::shared_ptr<StoreRows> filtered(qor_model::StoreHandle store, F ids) {
    return std::make_shared<StoreRows>(store,
                                       qor::share_fn<std::vector<std::uint64_t>()>(std::move(ids)));
  }

  // The records `matches(query(), record)` accepts, in store order. The query is read with
  // tracking at every refresh and compared with the last one: a different query tests every
  // record again, while a change of the store tests only the records it touched. `matches` runs
  // under the store's read lock, so it must not write to that store.
  template <class R, class Query, class Matches>
  static std::shared_ptr<StoreRows> matching(qor_model::ModelStore<R> store, Query query,
                                             Matches matches) {
    return std::make_shared<StoreRows>(
        store, std::make_shared<detail::QueryFilter<R, Query, Matches>>(std::move(query),
                                                                        std::move(matches)));
  }

  // For a query: keeps the record `held()` names among the rows whatever the query says, so a
  // record being edited keeps its row while the edit takes it out of the query. The hold takes a
  // record at once, before the record's edits are followed, and lets it go, as a new query
  // does, only when the rows are refreshed (it is read with the query, tracked): the positions a
  // native event carries until then still name the rows it showed.
  void hold(HeldFn held) { held_fn_ = std::move(held); }

  // The records whose `entry_of(record)` the query's `SearchQuery` accepts, in store order: as
  // `matching`, but the entries are kept in an index that follows the store's edits, so a new
  // query scans the index's text rather than reading every record. `entry_of` runs under the
  // store's read lock, once for every record at the first read and then once per edited record.
  template <class R, class Query, class EntryOf>
  static std::shared_ptr<StoreRows> searching(qor_model::ModelStore<R> store, Query query,
                                              EntryOf entry_of) {
    return std::make_shared<StoreRows>(
        store, std::make_shared<detail::SearchFilter<R, Query, EntryOf>>(std::move(query),
                                                                         std::move(entry_of)));
  }

  // The id closure's ids (its reads tracked), a copy going into the id cache; else every id of
  // the store with the store's list tracked (for a query: the accepted ones, with the query and
  // every change of the store tracked).
  std::vector<std::uint64_t> refresh() override;
  // For all of a store's records: the store's list revision, tracked. For a query: a number
  // that changes whenever the accepted records or their order change (and now and then when a
  // run of edits undid itself), with the query and every change of the store tracked. A local
  // edit's ids go.
  std::optional<std::uint64_t> refresh_revision() override;
  bool as_refreshed() const override;
  bool holds_local_edit() const override { return local_.borrow()->has_value(); }
  bool local_edit_echoed() const override { return *echoed_.borrow(); }
  std::optional<std::vector<RowSplice>> take_row_changes() override;
  std::size_t row_count() const override;
  std::uint64_t key_at(std::size_t position) const override;
  std::vector<std::uint64_t> keys() const override;
  std::optional<std::size_t> position_of(std::uint64_t key) const override;
  bool remove_at(std::size_t position) override;
  bool move(std::size_t from, std::size_t to) override { return move_id(from, to); }
  bool is_store() const override { return true; }

  // The rows as their source holds them now, with no local delete or move applied: how many
  // there are, and the id at a position (none past the end). For a query the query is read
  // again first. `shown_count` tracks the query and every change of the store (all of a store's
  // records: its list; the ids of a closure: the closure's reads); `shown_id_at` tracks nothing.
  std::size_t shown_count() const;
  std::optional<std::uint64_t> shown_id_at(std::size_t position) const;

  // Moves one id inside the id cache; nothing when either position is past the end. Rows read
  // through to the store take a copy of its ids first, kept until the next refresh: the store
  // itself is changed by the application's handler.
  bool move_id(std::size_t from, std::size_t to);

  // The record at `position`; none past the end or when the store handle names no store.
  std::optional<RecordRef> key_of(std::size_t position) const;
  static std::uint64_t value_of(const RecordRef& ref) { return ref.id; }

  // A fresh id signal for the row at `position`, under the current owner; none past the end.
  std::optional<RowSignals> row_signals_at(std::size_t position) const;
  // Sets the cell's id to the id at `position`, signalled only when the cell showed another
  // record; nothing past the end.
  void rebind_at(const RowSignals& cell, std::size_t position) const;

  const qor_model::StoreHandle& store() const noexcept { return store_; }

 private:
  // One local delete (`to` unused) or move over rows read through to the store, with what its
  // echo must show: `key` gone, or at `to` with `partner` (the key that was there) at `from`.
  struct LocalEdit {
    bool move = false;
    std::size_t from = 0;
    std::size_t to = 0;
    std::uint64_t key = 0;
    std::uint64_t partner = 0;
    std::size_t size = 0;        // the store's size when it was made
    std::uint64_t revision = 0;  // the store's list revision when it was made
  };

  // Whether the rows are read from the store rather than from the id cache.
  bool reads_store() const { return !ids_fn_ && !*edited_.borrow(); }
  // The number a local edit notes to know whether the store changed since: the list revision for
  // all records, the edit sequence for a query (a field write may show or hide a record).
  std::uint64_t store_revision() const;
  // The rows read through, with no local edit applied: the store's records, or the accepted ones.
  std::size_t base_count() const;
  std::optional<std::uint64_t> base_key_at(std::size_t position) const;
  std::optional<std::size_t> base_position_of(std::uint64_t key) const;
  std::vector<std::uint64_t> base_keys() const;
  // Brings the accepted records up to the store's latest edit: the logged edits one by one, or
  // every record again when the log no longer holds them or `full` asks for it.
  void follow_store(bool full) const;
  // The same, with `live` the record the hold takes now (none when it takes none).
  void follow_edits(bool full, std::optional<std::uint64_t> live) const;
  // Reads the query and the hold (tracked) and brings the accepted records up to them and to the
  // store; a new query or hold ends a local edit, whose rows it no longer shows.
  void follow_query() const;
  // The record the hold names now (untracked); none without a hold.
  std::optional<std::uint64_t> live_hold() const;
  // Moves the hold to `next`: the record it leaves is shown as the query says, the one it takes
  // is shown. The accepted records must be up to the store. True when a row came or went.
  bool move_hold(std::optional<std::uint64_t> next) const;
  // The local edit the store has not changed since; reads show the store through it.
  std::optional<LocalEdit> overlay() const;
  // Whether the store's change since `edit` is exactly that edit.
  bool echoes(const LocalEdit& edit) const;
  // Ends a local edit at a refresh, noting whether the store echoed it.
  void settle_local_edit();
  // Keeps a local edit as it is when the rows are read through to an unchanged store.
  bool remember_edit(bool move, std::size_t from, std::size_t to);
  // The id at `position`; none past the end.
  std::optional<std::uint64_t> id_at(std::size_t position) const;
  // Rows read through to the store: their ids into the cache before a local edit.
  void copy_ids_for_edit();

  qor_model::StoreHandle store_;
  std::optional<IdsFn> ids_fn_;
  std::shared_ptr<RecordFilter> filter_;
  std::optional<HeldFn> held_fn_;
  // The record the accepted records hold shown.
  mutable std::optional<std::uint64_t> held_;
  // For a query: the store's records as shown or not, as of the store's edit `followed_`, and a
  // number that changes whenever the shown records change.
  mutable qor::BorrowCell<VisibleRows> visible_;
  mutable std::optional<std::uint64_t> followed_;
  mutable std::uint64_t visible_revision_ = 0;
  // For a query: the shown rows' changes as the store's edits were followed since the last
  // take; none when a full read replaced them. For all of a store's records: the edit sequence
  // the last take reached.
  mutable std::optional<std::vector<RowSplice>> row_changes_;
  std::optional<std::uint64_t> changes_from_;
  qor::BorrowCell<std::vector<std::uint64_t>> ids_;
  // All of a store's records edited locally since the last refresh: read from the id cache.
  qor::BorrowCell<bool> edited_{false};
  // The store's list revision at the last refresh.
  qor::BorrowCell<std::uint64_t> refreshed_revision_{0};
  mutable qor::BorrowCell<std::optional<LocalEdit>> local_;
  qor::BorrowCell<bool> echoed_{false};
};

}  // namespace qor_pieces
