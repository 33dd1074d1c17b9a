// Store creation, reads and transactions.

#include "qor_model/model_store.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor/panic.hpp"
#include "store_state.hpp"

namespace qor_model {
namespace {

// Carries out the reads and edits of a record store through handles that point at a shared
// StoreState. Reads hold a ReadSection and edits a WriteSection. An insert, removal or move
// updates the record order, the key index, the list revision, the edit notes and the cached key
// list within one write section, so these stay in step. Reports go out only after that section has
// closed, first for the record and then for the list. Copies of records and positions are made for
// a report only while the runtime is recording.
std::atomic<std::uint64_t> next_store_id{1};

// Store states live until the process ends; keeping them listed here keeps them reachable.
void keep_alive(StoreState* state) {
  // Both statics are allocated and never deleted, so no destructor runs at process exit while a
  // late caller still uses them.
  static std::mutex& lock = *new std::mutex;
  static std::vector<StoreState*>& states = *new std::vector<StoreState*>;
  std::lock_guard guard(lock);
  states.push_back(state);
}

// The box is moved into a shared const value, so a report can pass it on without copying the
// record again.
SharedValue share_box(qor::AnyBox box) {
  return std::make_shared<const qor::AnyBox>(std::move(box));
}

KeySpec list_key(const StoreHandle& store) { return {store.store_key, LIST_PART}; }
// For a store with id 3, this names child 3 of the root, the same pair that create interns as
// store_key. Records and the list part hang below that store_key, while change paths start with
// the plain id: record 7 is reported as {3, 7} but notified as {store_key, 7}.
KeySpec store_spec(const StoreHandle& store) { return {kRootKey, store.store_id}; }

void report_with_list(const StoreHandle& store, std::uint64_t key, std::string_view name,
                      ChangeKind kind, SharedValue before, SharedValue after) {
  detail::report_change({store.store_id, key}, name, kind, std::move(before), std::move(after),
                        {store.store_key, key});
  // The second report wakes those who track the list key, as keys and list_revision do. It carries
  // no values, since the first report already holds them.
  detail::report_change({store.store_id, LIST_PART}, name, kind, nullptr, nullptr, list_key(store));
}

SharedValue position_value(std::optional<std::size_t> position) {
  // A missing position becomes a null value rather than position 0, which is a real place.
  if (!position) return nullptr;
  return share_value(Position{*position});
}

// Removes the record the index names for `key` and reports it under `name`. The reported
// position is the one of the record actually removed.
bool remove_keyed(const StoreHandle& store, std::uint64_t key, std::string_view name) {
  bool capture = ModelRuntime::is_recording();
  SharedValue before;
  SharedValue after;
  qor::AnyBox removed;  // dropped after the lock is released
  {
    WriteSection s(*store.state);
    std::optional<Slot> slot = s->index.named(key);
    if (!slot) return false;
    if (capture) {
      // A removal reports the record as before and its position as after. Insertions do the
      // reverse, so the two kinds mirror each other. Both values must be taken before erase
      // empties the slot.
      before = share_box(s->ops->copy(s->order.record(*slot)));
      after = share_value(Position{s->order.position_of(*slot)});
    }
    // Read before the erase, because unlinking resets the slot's links and its old place can't be
    // worked out afterwards. The edit note and the cached key list below both need that place.
    const std::size_t position = s->order.position_of(*slot);
    s->index.drop(key, *slot, s->order);
    // From here the slot is on the free list and the next insertion may reuse it, so the index has
    // to let go of it first.
    removed = s->order.erase(*slot);
    ++s->list_revision;
    s->edits.note(ChangeKind::Remove, *slot, position);
    s->follow_ordered_keys([&](std::vector<std::uint64_t>& keys) {
      keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(position));
    });
  }
  report_with_list(store, key, name, ChangeKind::Remove, std::move(before), std::move(after));
  return true;
}

std::string_view type_name(qor::TypeId type) { return type != nullptr ? type->name : "no value"; }

// The type-erased entry points take any box; a record of another type would be read through the
// store's typed operations.
void check_record_type(const StoreHandle& store, const qor::AnyBox& record, std::string_view op) {
  qor::TypeId expected = store.state->ops->type;
  // An empty box fails here too and is named "no value" in the message. insert_record makes the
  // same comparison but answers false instead of panicking.
  if (record.type() == expected) return;
  qor::panic("qor-model: {} got a record of type {} for a store of {}", op,
             type_name(record.type()), type_name(expected));
}

}  // namespace

[[noreturn]] void panic_store_poisoned() { qor::panic("store poisoned"); }

namespace detail {

// Muting and a lack of subscribers hold back only the ModelChange; the notification of the key at
// the end is sent regardless. The path and name are therefore copied only when a subscriber will
// receive them.
void report_change(std::vector<std::uint64_t> path, std::string_view name, ChangeKind kind,
                   SharedValue before, SharedValue after, const KeySpec& notify) {
  if (!ModelRuntime::changes_muted() && ModelRuntime::has_change_subscribers()) {
    ModelChange change;
    change.path = std::move(path);
    change.name = std::string(name);
    change.before = std::move(before);
    change.after = std::move(after);
    change.transaction = ModelRuntime::transaction_name();
    change.kind = kind;
    ModelRuntime::call_change_subscribers(change);
  }
  ModelRuntime::notify_path(notify);
}

MutedScope::~MutedScope() {
  // With nested scopes, an inner one finds changes already muted and leaves them so; only the
  // scope that started the muting ends it.
  if (!was_muted_) ModelRuntime::set_muted(false);
}

}  // namespace detail

StoreHandle StoreHandle::create(const RecordOps* ops) {
  auto* state = new StoreState;
  state->ops = ops;
  keep_alive(state);
  StoreHandle handle;
  handle.state = state;
  // The atomic increment gives concurrent callers distinct ids, starting at 1.
  handle.store_id = next_store_id.fetch_add(1);
  handle.store_key = ModelRuntime::intern_key({kRootKey, handle.store_id});
  ModelRuntime::pin_key(handle.store_key);
  return handle;
}

std::vector<std::uint64_t> StoreHandle::keys() const {
  ModelRuntime::track(list_key(*this));
  ReadSection s(*state);
  std::lock_guard ordered(s->ordered_lock);
  // The cached list is rebuilt only when its revision lags behind. This writes to the state under
  // a mere ReadSection, which is why ordered_lock is held as well, until the returned copy is
  // made.
  if (s->ordered_revision != s->list_revision) {
    s->ordered_keys.clear();
    s->ordered_keys.reserve(s->order.size());
    s->order.for_each([&](Slot slot) { s->ordered_keys.push_back(s->key_of(slot)); });
    s->ordered_revision = s->list_revision;
  }
  return s->ordered_keys;
}

void StoreHandle::track() const { ModelRuntime::track(store_spec(*this)); }

qor::Expected<std::string> StoreHandle::to_json() const {
  ReadSection s(*state);
  std::string out;
  out.reserve(128);
  qor::JsonWriter writer(out);
  writer.begin_array();
  std::optional<std::string> failed;
  s->order.for_each([&](Slot slot) {
    // The callback can't stop the walk, so after the first failure the remaining records are
    // passed over and that first error is kept.
    if (failed) return;
    qor::Expected<qor::Unit> written = s->ops->encode(s->order.record(slot), writer);
    if (!written.ok()) failed = written.error();
  });
  if (failed) return qor::Expected<std::string>::failure(std::move(*failed));
  writer.end_array();
  return out;
}

std::uint64_t StoreHandle::next_id() const {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();
  // The index and this method must agree on the largest usable id, or the remembered value and the
  // walk below would follow different ranges.
  static_assert(KeyIndex::kLargestId == kLargest);
  std::vector<std::uint64_t> taken;
  std::uint64_t largest = 0;
  {
    ReadSection s(*state);
    // The index keeps the largest key as records come: a new item costs the same at any size.
    // The keys are walked only after the record holding it left.
    if (const std::optional<std::uint64_t> known = s->index.largest(); known && *known < kLargest)
      return *known + 1;
    taken.reserve(s->order.size());
    s->order.for_each([&](Slot slot) {
      std::uint64_t key = s->key_of(slot);
      // Key 0 and keys above the signed 64-bit maximum are no candidates for an id and are left
      // out. If nothing remains, the answer is 1.
      if (key >= 1 && key <= kLargest) taken.push_back(key);
    });
    if (!taken.empty()) largest = *std::max_element(taken.begin(), taken.end());
    s->index.remember_largest(largest);
  }
  if (taken.empty()) return 1;
  // The gap search below is needed only when the largest id is in use and can't be incremented.
  if (largest < kLargest) return largest + 1;
  // Repeated keys would shift every later place; the gap is looked for among distinct ids.
  std::sort(taken.begin(), taken.end());
  // For 1, 1, 2 and the maximum, the second 1 would sit at index 1 and make 2 look free. Without
  // the repeat, index 2 holds the maximum instead of 3, so 3 is returned.
  taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (taken[i] != i + 1) return i + 1;
  }
  return taken.size() + 1;
}

std::size_t StoreHandle::size() const {
  ReadSection s(*state);
  return s->order.size();
}

std::uint64_t StoreHandle::list_revision() const {
  ModelRuntime::track(list_key(*this));
  ReadSection s(*state);
  return s->list_revision;
}

std::optional<std::uint64_t> StoreHandle::key_at(std::size_t position) const {
  ReadSection s(*state);
  // A position past the end gives no value here, whereas RecordOrder::slot_at panics on one.
  if (position >= s->order.size()) return std::nullopt;
  return s->key_at(position);
}

std::optional<std::size_t> StoreHandle::position_of(std::uint64_t key) const {
  ReadSection s(*state);
  return s->scan(key);
}

void StoreHandle::push(qor::AnyBox record) const {
  check_record_type(*this, record, "StoreHandle::push");
  // The key has to be read now, as the record is moved into the order below.
  std::uint64_t key = state->ops->key(record);
  bool capture = ModelRuntime::is_recording();
  SharedValue before;
  SharedValue after;
  {
    WriteSection s(*state);
    const Slot slot = s->order.insert(s->order.size(), std::move(record));
    s->set_key(slot, key);
    s->index.add(key, slot, s->order, true);
    ++s->list_revision;
    // The size already counts the new record, so its position is one less.
    s->edits.note(ChangeKind::Insert, slot, s->order.size() - 1);
    s->follow_ordered_keys([&](std::vector<std::uint64_t>& keys) { keys.push_back(key); });
    if (capture) {
      after = share_box(s->ops->copy(s->order.record(slot)));
      before = position_value(s->scan(key));
    }
  }
  report_with_list(*this, key, "push", ChangeKind::Insert, std::move(before), std::move(after));
}

bool StoreHandle::remove(std::uint64_t key) const { return remove_keyed(*this, key, "remove"); }

bool StoreHandle::move_to(std::size_t from, std::size_t to) const {
  bool capture = ModelRuntime::is_recording();
  std::uint64_t key;
  SharedValue before;
  SharedValue after;
  {
    WriteSection s(*state);
    std::size_t count = s->order.size();
    // Moving a record to its own place or outside the list changes nothing and reports nothing.
    // The end itself is no valid target: with 4 records, the highest one is 3.
    if (from == to || from >= count || to >= count) return false;
    const Slot slot = s->order.slot_at(from);
    key = s->key_of(slot);
    std::optional<std::size_t> old = capture ? s->scan(key) : std::nullopt;
    s->order.move(slot, to);
    s->index.moved(key, s->order);
    ++s->list_revision;
    s->edits.note(ChangeKind::Move, slot, from, to);
    s->follow_ordered_keys([&](std::vector<std::uint64_t>& keys) {
      // The target counts places after the record has been taken out, as RecordOrder::move does.
      // Moving from 0 to 2 turns a, b, c, d into b, c, a, d.
      keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(from));
      keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(to), key);
    });
    if (capture) {
      before = position_value(old);
      after = position_value(s->scan(key));
    }
  }
  report_with_list(*this, key, "move", ChangeKind::Move, std::move(before), std::move(after));
  return true;
}

void StoreHandle::load(std::string_view name, std::vector<qor::AnyBox> records) const {
  // All records are checked before the state is touched, so a wrong type panics with the old list
  // still in place.
  for (const qor::AnyBox& record : records) check_record_type(*this, record, "StoreHandle::load");
  std::vector<qor::AnyBox> old;  // dropped after the lock is released
  {
    WriteSection s(*state);
    old = s->load(std::move(records));
    ++s->list_revision;
    s->edits.note_all();
  }
  // A load is reported once for the whole store, without values, instead of once per record.
  detail::report_change({store_id}, name, ChangeKind::Field, nullptr, nullptr, store_spec(*this));
}

bool StoreHandle::set_field_by_name(std::uint64_t key, std::string_view name,
                                    SharedValue value) const {
  // The result is unused; the record's key is interned even if the method then returns false.
  record_key(key);
  if (!value) return false;
  {
    WriteSection s(*state);
    std::optional<Slot> slot = s->index.named(key);
    if (!slot) return false;
    // A refused field leaves before note_field and the notification, so no change is announced.
    if (!s->ops->set_field(s->order.record(*slot), name, *value)) return false;
    s->note_field(*slot);
  }
  ModelRuntime::notify_fields({store_id, key, field_part(name)}, name, ChangeKind::Field);
  return true;
}

bool StoreHandle::insert_record(std::uint64_t key, SharedValue record,
                                std::optional<std::size_t> position) const {
  if (!record || record->type() != state->ops->type) return false;
  // The shared value is const and may have other holders, so the store takes a copy of its own.
  // This happens before the write section opens.
  qor::AnyBox copy = state->ops->copy(*record);
  std::uint64_t own_key = state->ops->key(copy);
  bool capture = ModelRuntime::is_recording();
  SharedValue before;
  SharedValue after;
  {
    WriteSection s(*state);
    const std::size_t count = s->order.size();
    // A missing position, or one past the end, appends: with 3 records, position 5 becomes 3. The
    // note and the cached keys use the adjusted place too.
    const bool at_end = !position || *position >= count;
    const std::size_t at = at_end ? count : *position;
    const Slot slot = s->order.insert(at, std::move(copy));
    s->set_key(slot, own_key);
    s->index.add(own_key, slot, s->order, at_end);
    ++s->list_revision;
    s->edits.note(ChangeKind::Insert, slot, at);
    s->follow_ordered_keys([&](std::vector<std::uint64_t>& keys) {
      keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), own_key);
    });
    if (capture) {
      before = position_value(s->scan(own_key));
      after = share_box(s->ops->copy(s->order.record(*s->index.named(own_key))));
    }
  }
  report_with_list(*this, key, "undo", ChangeKind::Insert, std::move(before), std::move(after));
  return true;
}

bool StoreHandle::remove_record(std::uint64_t key) const {
  return remove_keyed(*this, key, "undo");
}

bool StoreHandle::move_record(std::uint64_t key, std::size_t position) const {
  std::optional<std::size_t> from;
  {
    ReadSection s(*state);
    from = s->scan(key);
  }
  if (!from) return false;
  // The read section has ended by now, as move_to opens a write section itself. Its range checks
  // apply, so a position past the end or equal to the present one gives false.
  return move_to(*from, position);
}

ModelKey StoreHandle::record_key(std::uint64_t key) const {
  return ModelRuntime::intern_key({store_key, key});
}

bool StoreHandle::contains(std::uint64_t key) const {
  ReadSection s(*state);
  return s->index.named(key).has_value();
}

void StoreHandle::read_record(std::uint64_t key, RecordVisitor<const qor::AnyBox> visit) const {
  ReadSection s(*state);
  std::optional<Slot> slot = s->index.named(key);
  // The visitor is called even for an unknown key, then with null, so it must test the pointer. It
  // runs inside the read section.
  visit.call(visit.context, slot ? &s->order.record(*slot) : nullptr);
}

bool StoreHandle::write_record(std::uint64_t key, RecordVisitor<qor::AnyBox> visit) const {
  WriteSection s(*state);
  std::optional<Slot> slot = s->index.named(key);
  if (!slot) return false;
  // Unlike read_record, this skips the visitor when the key is unknown. The edit is noted for the
  // slot, but no notification is sent from here.
  visit.call(visit.context, &s->order.record(*slot));
  s->note_field(*slot);
  return true;
}

}  // namespace qor_model
