#pragma once
// Record stores: an ordered list of records of one type, each carrying a stable key, read field by
// field with fine-grained change keys and changed only through named transactions.
//
// `StoreHandle` is the type-erased store; `ModelStore<R>` adds the typed entry points for a
// record type R. Both are plain values, copied freely; the store's state lives until the process
// ends. All calls happen on the thread that created the store (its change keys belong to that
// thread's model runtime). The store's read-write lock is held only for the data work of each
// operation; notifications and change subscribers run after it is released.
//
// A record type R provides:
//   R(const R&)                                           copies go into change values
//   KeyPart key_part() const  (or std::uint64_t)          its key; numbers stay below 2^63
// and either a description of its fields (record_description.hpp), from which the rest comes:
//   static constexpr auto description()
// or, written by hand:
//   bool set_field(std::string_view name, const qor::AnyBox& value)
//                                                         a write by name; false for an unknown
//                                                         name or a value of the wrong type
//   qor::Expected<qor::Unit> write_json(qor::JsonWriter&) const

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/json_writer.hpp"
#include "qor/type_id.hpp"
#include "qor_model/model_change.hpp"
#include "qor_model/model_key.hpp"
#include "qor_model/model_runtime.hpp"
#include "qor_model/record_description.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_model {

class UndoHistory;
struct StoreState;

// The record type's operations, one table per type.
struct RecordOps {
  qor::TypeId type;
  std::uint64_t (*key)(const qor::AnyBox& record);
  qor::AnyBox (*copy)(const qor::AnyBox& record);
  bool (*set_field)(qor::AnyBox& record, std::string_view name, const qor::AnyBox& value);
  qor::Expected<qor::Unit> (*encode)(const qor::AnyBox& record, qor::JsonWriter& out);
};

// A borrowed visitor of one record (nullptr when the record is missing).
template <class Record>
struct RecordVisitor {
  void* context;
  void (*call)(void* context, Record* record);

  template <class F>
  static RecordVisitor of(F& f) {
    return {&f, [](void* c, Record* r) { (*static_cast<F*>(c))(r); }};
  }
};

// The store's four replay operations, as an undo history calls them.
struct StoreOps {
  qor::SharedFn<bool(std::uint64_t key, std::string_view name, SharedValue value)>
      set_field_by_name;
  qor::SharedFn<bool(std::uint64_t key, SharedValue record, std::optional<std::size_t> position)>
      insert_record;
  qor::SharedFn<bool(std::uint64_t key)> remove_record;
  qor::SharedFn<bool(std::uint64_t key, std::size_t position)> move_record;
};

class StoreHandle {
 public:
  // A new empty store with the next process-wide store id; its store key is interned and pinned.
  static StoreHandle create(const RecordOps* ops);

  // ---- Reads. A poisoned store panics "store poisoned".
  // Keys in list order, duplicates included. Tracked on the list key.
  std::vector<std::uint64_t> keys() const;
  // Subscribes the running computation to every change of the store.
  void track() const;
  // All records as one compact JSON array in list order, or the first encoder error. Untracked.
  qor::Expected<std::string> to_json() const;
  // An id for a new record: one above the largest positive key, or the smallest free one when
  // the largest possible key is taken. Untracked.
  std::uint64_t next_id() const;
  std::size_t size() const;
  // A number that changes with every insert, remove, move and load, tracked on the list key like
  // keys(): what a reader that does not copy the keys compares.
  std::uint64_t list_revision() const;
  // The key at `position`, and the first position of `key`; none when there is none. Untracked.
  std::optional<std::uint64_t> key_at(std::size_t position) const;
  std::optional<std::size_t> position_of(std::uint64_t key) const;

  // ---- Transactions. Refusals are results and leave everything untouched. A record of another
  // type than the store's panics "qor-model: StoreHandle::push got a record of type <T> for a
  // store of <R>" (load likewise) and changes nothing.
  void push(qor::AnyBox record) const;
  bool remove(std::uint64_t key) const;
  bool move_to(std::size_t from, std::size_t to) const;
  // Replaces all records; reported as one whole-store change named `name`.
  void load(std::string_view name, std::vector<qor::AnyBox> records) const;

  // ---- Replay operations (the undo history's; each also works when called directly).
  bool set_field_by_name(std::uint64_t key, std::string_view name, SharedValue value) const;
  bool insert_record(std::uint64_t key, SharedValue record,
                     std::optional<std::size_t> position) const;
  // False, reporting nothing, when no record has the key.
  bool remove_record(std::uint64_t key) const;
  bool move_record(std::uint64_t key, std::size_t position) const;

  // Makes this store's replay operations and enters them in `history` under the store id.
  void register_with_history(UndoHistory& history) const;

  // ---- Record access for field handles.
  // The record key (store key, key), interned.
  ModelKey record_key(std::uint64_t key) const;
  bool contains(std::uint64_t key) const;
  // Calls `visit` under the read lock with the record the index names for `key`, or nullptr.
  void read_record(std::uint64_t key, RecordVisitor<const qor::AnyBox> visit) const;
  // Calls `visit` under the write lock with the record for `key`; false (not called) when the
  // record is missing. An exception leaving `visit` poisons the store.
  bool write_record(std::uint64_t key, RecordVisitor<qor::AnyBox> visit) const;

  StoreState* state = nullptr;
  ModelKey store_key;
  std::uint64_t store_id = 0;
};

namespace detail {

// Reports one change after a transaction: to the change subscribers unless muted, then notifies
// `notify` and its ancestors.
void report_change(std::vector<std::uint64_t> path, std::string_view name, ChangeKind kind,
                   SharedValue before, SharedValue after, const KeySpec& notify);

// Sets the muted flag for its scope and gives back the state it found, so a nested scope leaves
// its outer one muted.
class MutedScope {
 public:
  MutedScope() : was_muted_(ModelRuntime::changes_muted()) { ModelRuntime::set_muted(true); }
  MutedScope(const MutedScope&) = delete;
  MutedScope& operator=(const MutedScope&) = delete;
  ~MutedScope();

 private:
  bool was_muted_;
};

template <class R>
std::uint64_t record_key_part(const R& record) {
  if constexpr (std::is_integral_v<decltype(record.key_part())>) {
    return record.key_part();
  } else {
    return KeyPart::intern(record.key_part());
  }
}

template <class R>
const RecordOps* record_ops() {
  static const RecordOps ops{
      qor::type_id<R>(),
      [](const qor::AnyBox& record) { return record_key_part(*record.get_if<R>()); },
      [](const qor::AnyBox& record) { return qor::AnyBox::make<R>(*record.get_if<R>()); },
      [](qor::AnyBox& record, std::string_view name, const qor::AnyBox& value) {
        if constexpr (DescribedRecord<R>) {
          return description_of<R>.set_field(*record.get_if<R>(), name, value);
        } else {
          return record.get_if<R>()->set_field(name, value);
        }
      },
      [](const qor::AnyBox& record, qor::JsonWriter& out) -> qor::Expected<qor::Unit> {
        if constexpr (DescribedRecord<R>) {
          description_of<R>.write_json(*record.get_if<R>(), out);
          return qor::Unit{};
        } else {
          return record.get_if<R>()->write_json(out);
        }
      },
  };
  return &ops;
}

}  // namespace detail

template <class R>
concept StoreRecord = std::copy_constructible<R> && requires(const R& record) {
  record.key_part();
} &&(DescribedRecord<R> || requires(const R& record, R& target, std::string_view name,
                                    const qor::AnyBox& value, qor::JsonWriter& out) {
  { target.set_field(name, value) } -> std::same_as<bool>;
  { record.write_json(out) } -> std::same_as<qor::Expected<qor::Unit>>;
});

// One field of one record. The record may not exist (yet or any more): reads then give the
// field type's default, writes do nothing.
template <class R, class F>
class FieldHandle {
 public:
  using Getter = const F& (*)(const R&);
  using Setter = F& (*)(R&);

  // Tracked on the field key.
  F get() const {
    ModelRuntime::track(field_key());
    return get_untracked();
  }
  F get_untracked() const {
    F out{};
    auto visit = [&](const qor::AnyBox* record) {
      if (record != nullptr) out = getter(*record->get_if<R>());
    };
    store.read_record(key, RecordVisitor<const qor::AnyBox>::of(visit));
    return out;
  }
  // The starting text of a text input.
  F get_text() const requires std::same_as<F, std::string> { return get_untracked(); }

  // Writes the field and reports one change; an equal value is a change like any other.
  void set(F value) const {
    bool capture = ModelRuntime::is_recording() && !ModelRuntime::changes_muted();
    SharedValue before;
    SharedValue after;
    auto visit = [&](qor::AnyBox* record) {
      F& field = setter(*record->get_if<R>());
      if (capture) before = share_value<F>(field);
      field = std::move(value);
      if (capture) after = share_value<F>(field);
    };
    if (!store.write_record(key, RecordVisitor<qor::AnyBox>::of(visit))) return;
    detail::report_change({store.store_id, key, part}, name, ChangeKind::Field, std::move(before),
                          std::move(after), field_key());
  }

  // One keystroke: written and notified, reported to nobody; the first since the last commit
  // remembers the text it replaces.
  void set_text_grouped(std::string text) const requires std::same_as<F, std::string> {
    ModelRuntime::open_pending_edit(path(), name,
                                    [this] { return share_value<F>(get_untracked()); });
    detail::MutedScope muted;
    set(std::move(text));
  }

  // The end of an edit: one change from the text before the first keystroke to `text`.
  void set_text(std::string text) const requires std::same_as<F, std::string> {
    std::optional<SharedValue> pending = ModelRuntime::take_pending_edit(path());
    if (pending && store.contains(key)) {
      {
        detail::MutedScope muted;
        set(std::move(text));
      }
      SharedValue after = share_value<F>(get_untracked());
      detail::report_change({store.store_id, key, part}, name, ChangeKind::Field,
                            std::move(*pending), std::move(after), field_key());
      return;
    }
    set(std::move(text));
  }

  StoreHandle store;
  std::uint64_t key = 0;
  ModelKey cached_record_key;
  std::string_view name;
  Getter getter = nullptr;
  Setter setter = nullptr;
  std::uint64_t part = 0;

 private:
  FieldPath path() const { return {store.store_id, key, part}; }
  // The cached record key while it lives; interned anew once the runtime released it.
  KeySpec field_key() const {
    ModelKey record =
        ModelRuntime::key_alive(cached_record_key) ? cached_record_key : store.record_key(key);
    return {record, part};
  }
};

// One field of the record whose id a list row holds in a signal.
template <class R, class F>
class RowField {
 public:
  using Getter = const F& (*)(const R&);
  using Setter = F& (*)(R&);

  // Tracked on the row's id signal and on that record's field key only.
  F get() const {
    std::uint64_t tracked_id = id.get();
    ModelRuntime::track({store.record_key(tracked_id), part});
    std::uint64_t current = id.get_untracked();
    F out{};
    auto visit = [&](const qor::AnyBox* record) {
      if (record != nullptr) out = getter(*record->get_if<R>());
    };
    store.read_record(current, RecordVisitor<const qor::AnyBox>::of(visit));
    return out;
  }

  StoreHandle store;
  qor_reactive::Signal<std::uint64_t> id;
  std::string_view name;
  Getter getter = nullptr;
  Setter setter = nullptr;
  std::uint64_t part = 0;
};

template <StoreRecord R>
class ModelStore : public StoreHandle {
 public:
  // A handle naming no store; only assignment may be used on it.
  ModelStore() = default;
  static ModelStore create() { return ModelStore(StoreHandle::create(detail::record_ops<R>())); }

  void push(R record) const { StoreHandle::push(qor::AnyBox::make<R>(std::move(record))); }

  void load(std::string_view name, std::vector<R> records) const {
    std::vector<qor::AnyBox> boxes;
    boxes.reserve(records.size());
    for (R& record : records) boxes.push_back(qor::AnyBox::make<R>(std::move(record)));
    StoreHandle::load(name, std::move(boxes));
  }

  // Calls `reader` with the record `key` names, under the store's read lock (so `reader` must
  // not change the store); false, without a call, when the store holds no such record. Not
  // tracked: call `track()` first to follow the store.
  template <class F>
  requires std::invocable<F&, const R&>
  bool read(std::uint64_t key, F reader) const {
    bool found = false;
    auto visit = [&](const qor::AnyBox* record) {
      const R* typed = record != nullptr ? record->get_if<R>() : nullptr;
      if (typed == nullptr) return;
      found = true;
      reader(*typed);
    };
    read_record(key, RecordVisitor<const qor::AnyBox>::of(visit));
    return found;
  }

  template <class F>
  FieldHandle<R, F> field(std::uint64_t key, std::string_view name, const F& (*getter)(const R&),
                          F& (*setter)(R&)) const {
    ModelKey record = record_key(key);
    return FieldHandle<R, F>{*this, key, record, name, getter, setter, field_part(name)};
  }

  template <class F>
  RowField<R, F> row_field(qor_reactive::Signal<std::uint64_t> id, std::string_view name,
                           const F& (*getter)(const R&), F& (*setter)(R&)) const {
    return RowField<R, F>{*this, id, name, getter, setter, field_part(name)};
  }

  // The same handles of a described record, named by member alone: `field<&Note::text>(key)`.
  template <auto Member>
  requires DescribedRecord<R>
  auto field(std::uint64_t key) const {
    return field(key, kFieldName<Member>, &detail::get_member<Member>, &detail::set_member<Member>);
  }
  template <auto Member>
  requires DescribedRecord<R>
  auto row_field(qor_reactive::Signal<std::uint64_t> id) const {
    return row_field(std::move(id), kFieldName<Member>, &detail::get_member<Member>,
                     &detail::set_member<Member>);
  }

 private:
  explicit ModelStore(StoreHandle handle) : StoreHandle(handle) {}

  // A member the description does not hold is a compile error here.
  template <auto Member>
  static constexpr std::string_view kFieldName = description_of<R>.name_of(Member);
};

}  // namespace qor_model
