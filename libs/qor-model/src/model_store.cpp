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

std::atomic<std::uint64_t> next_store_id{1};

// Store states live until the process ends; keeping them listed here keeps them reachable.
void keep_alive(StoreState* state) {
  static std::mutex& lock = *new std::mutex;
  static std::vector<StoreState*>& states = *new std::vector<StoreState*>;
  std::lock_guard guard(lock);
  states.push_back(state);
}

SharedValue share_box(qor::AnyBox box) {
  return std::make_shared<const qor::AnyBox>(std::move(box));
}

KeySpec list_key(const StoreHandle& store) { return {store.store_key, LIST_PART}; }
KeySpec store_spec(const StoreHandle& store) { return {kRootKey, store.store_id}; }

void report_with_list(const StoreHandle& store, std::uint64_t key, std::string_view name,
                      ChangeKind kind, SharedValue before, SharedValue after) {
  detail::report_change({store.store_id, key}, name, kind, std::move(before), std::move(after),
                        {store.store_key, key});
  detail::report_change({store.store_id, LIST_PART}, name, kind, nullptr, nullptr, list_key(store));
}

SharedValue position_value(std::optional<std::size_t> position) {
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
    std::optional<std::size_t> position = s->indexed(key);
    if (!position) return false;
    if (capture) {
      before = share_box(s->ops->copy(s->records[*position]));
      after = share_value(Position{*position});
    }
    s->index.erase(key);
    removed = std::move(s->records[*position]);
    s->records.erase(s->records.begin() + static_cast<std::ptrdiff_t>(*position));
    s->rebuild_index();
  }
  report_with_list(store, key, name, ChangeKind::Remove, std::move(before), std::move(after));
  return true;
}

std::string_view type_name(qor::TypeId type) { return type != nullptr ? type->name : "no value"; }

// The type-erased entry points take any box; a record of another type would be read through the
// store's typed operations.
void check_record_type(const StoreHandle& store, const qor::AnyBox& record, std::string_view op) {
  qor::TypeId expected = store.state->ops->type;
  if (record.type() == expected) return;
  qor::panic("qor-model: {} got a record of type {} for a store of {}", op,
             type_name(record.type()), type_name(expected));
}

}  // namespace

[[noreturn]] void panic_store_poisoned() { qor::panic("store poisoned"); }

namespace detail {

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

MutedScope::~MutedScope() { ModelRuntime::set_muted(false); }

}  // namespace detail

StoreHandle StoreHandle::create(const RecordOps* ops) {
  auto* state = new StoreState;
  state->ops = ops;
  keep_alive(state);
  StoreHandle handle;
  handle.state = state;
  handle.store_id = next_store_id.fetch_add(1);
  handle.store_key = ModelRuntime::intern_key({kRootKey, handle.store_id});
  ModelRuntime::pin_key(handle.store_key);
  return handle;
}

std::vector<std::uint64_t> StoreHandle::keys() const {
  ModelRuntime::track(list_key(*this));
  ReadSection s(*state);
  std::vector<std::uint64_t> out;
  out.reserve(s->records.size());
  for (std::size_t i = 0; i < s->records.size(); ++i) out.push_back(s->key_at(i));
  return out;
}

void StoreHandle::track() const { ModelRuntime::track(store_spec(*this)); }

qor::Expected<std::string> StoreHandle::to_json() const {
  ReadSection s(*state);
  std::string out;
  out.reserve(128);
  qor::JsonWriter writer(out);
  writer.begin_array();
  for (const qor::AnyBox& record : s->records) {
    qor::Expected<qor::Unit> written = s->ops->encode(record, writer);
    if (!written.ok()) return qor::Expected<std::string>::failure(written.error());
  }
  writer.end_array();
  return out;
}

std::uint64_t StoreHandle::next_id() const {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();
  std::vector<std::uint64_t> taken;
  {
    ReadSection s(*state);
    taken.reserve(s->records.size());
    for (std::size_t i = 0; i < s->records.size(); ++i) {
      std::uint64_t key = s->key_at(i);
      if (key >= 1 && key <= kLargest) taken.push_back(key);
    }
  }
  if (taken.empty()) return 1;
  std::uint64_t largest = *std::max_element(taken.begin(), taken.end());
  if (largest < kLargest) return largest + 1;
  // Repeated keys would shift every later place; the gap is looked for among distinct ids.
  std::sort(taken.begin(), taken.end());
  taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (taken[i] != i + 1) return i + 1;
  }
  return taken.size() + 1;
}

std::size_t StoreHandle::size() const {
  ReadSection s(*state);
  return s->records.size();
}

void StoreHandle::push(qor::AnyBox record) const {
  check_record_type(*this, record, "StoreHandle::push");
  std::uint64_t key = state->ops->key(record);
  bool capture = ModelRuntime::is_recording();
  SharedValue before;
  SharedValue after;
  {
    WriteSection s(*state);
    s->index[key] = s->records.size();
    s->records.push_back(std::move(record));
    s->rebuild_if_stale();
    if (capture) {
      after = share_box(s->ops->copy(s->records[*s->indexed(key)]));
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
    std::size_t count = s->records.size();
    if (from == to || from >= count || to >= count) return false;
    key = s->key_at(from);
    std::optional<std::size_t> old = capture ? s->scan(key) : std::nullopt;
    auto first = s->records.begin();
    if (from < to) {
      std::rotate(first + from, first + from + 1, first + to + 1);
    } else {
      std::rotate(first + to, first + from, first + from + 1);
    }
    s->rebuild_index();
    if (capture) {
      before = position_value(old);
      after = position_value(s->scan(key));
    }
  }
  report_with_list(*this, key, "move", ChangeKind::Move, std::move(before), std::move(after));
  return true;
}

void StoreHandle::load(std::string_view name, std::vector<qor::AnyBox> records) const {
  for (const qor::AnyBox& record : records) check_record_type(*this, record, "StoreHandle::load");
  std::vector<qor::AnyBox> old;  // dropped after the lock is released
  {
    WriteSection s(*state);
    std::unordered_map<std::uint64_t, std::size_t> index;
    index.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) index[s->ops->key(records[i])] = i;
    old = std::exchange(s->records, std::move(records));
    s->index = std::move(index);
    s->stale = false;
  }
  detail::report_change({store_id}, name, ChangeKind::Field, nullptr, nullptr, store_spec(*this));
}

bool StoreHandle::set_field_by_name(std::uint64_t key, std::string_view name,
                                    SharedValue value) const {
  record_key(key);
  if (!value) return false;
  {
    WriteSection s(*state);
    std::optional<std::size_t> position = s->indexed(key);
    if (!position) return false;
    if (!s->ops->set_field(s->records[*position], name, *value)) return false;
  }
  ModelRuntime::notify_fields({store_id, key, field_part(name)}, name, ChangeKind::Field);
  return true;
}

bool StoreHandle::insert_record(std::uint64_t key, SharedValue record,
                                std::optional<std::size_t> position) const {
  if (!record || record->type() != state->ops->type) return false;
  qor::AnyBox copy = state->ops->copy(*record);
  std::uint64_t own_key = state->ops->key(copy);
  bool capture = ModelRuntime::is_recording();
  SharedValue before;
  SharedValue after;
  {
    WriteSection s(*state);
    if (position && *position < s->records.size()) {
      s->stale = true;
      s->records.insert(s->records.begin() + static_cast<std::ptrdiff_t>(*position),
                        std::move(copy));
    } else {
      s->index[own_key] = s->records.size();
      s->records.push_back(std::move(copy));
    }
    s->rebuild_if_stale();
    if (capture) {
      before = position_value(s->scan(own_key));
      after = share_box(s->ops->copy(s->records[*s->indexed(own_key)]));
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
  return move_to(*from, position);
}

ModelKey StoreHandle::record_key(std::uint64_t key) const {
  return ModelRuntime::intern_key({store_key, key});
}

bool StoreHandle::contains(std::uint64_t key) const {
  ReadSection s(*state);
  return s->indexed(key).has_value();
}

void StoreHandle::read_record(std::uint64_t key, RecordVisitor<const qor::AnyBox> visit) const {
  ReadSection s(*state);
  std::optional<std::size_t> position = s->indexed(key);
  visit.call(visit.context, position ? &s->records[*position] : nullptr);
}

bool StoreHandle::write_record(std::uint64_t key, RecordVisitor<qor::AnyBox> visit) const {
  WriteSection s(*state);
  std::optional<std::size_t> position = s->indexed(key);
  if (!position) return false;
  visit.call(visit.context, &s->records[*position]);
  return true;
}

}  // namespace qor_model
