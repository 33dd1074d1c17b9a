#pragma once
// The shared state behind every handle of one store, and its lock sections.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "edit_log.hpp"
#include "qor/any_box.hpp"
#include "qor_model/model_store.hpp"
#include "record_order.hpp"

namespace qor_model {

using Slot = RecordOrder::Slot;

// Which record each key names. For a key several records share, the last in list order keeps
// the entry; the slots of such keys are listed apart so that the last is found without a scan.
class KeyIndex {
 public:
  // The record the key names.
  std::optional<Slot> named(std::uint64_t key) const;
  // The first record in list order with the key.
  std::optional<Slot> first(std::uint64_t key, const RecordOrder& order) const;
  // How many records carry the key.
  std::size_t count(std::uint64_t key) const;
  // `slot` now carries `key`; `last` when it is known to be the last record in list order.
  void add(std::uint64_t key, Slot slot, const RecordOrder& order, bool last);
  // `slot` no longer carries `key` (it has left the order or is about to).
  void drop(std::uint64_t key, Slot slot, const RecordOrder& order);
  // A record with `key` moved: a shared key's entry goes to its new last record.
  void moved(std::uint64_t key, const RecordOrder& order);
  void clear();
  // The largest key from 1 to `kLargestId` that a record carries (0 for none), while it is
  // known: it follows the keys that come, and is forgotten when the record holding it leaves,
  // until `remember_largest` tells it again. Readers may tell it under a shared lock.
  std::optional<std::uint64_t> largest() const;
  void remember_largest(std::uint64_t largest) const;
  static constexpr std::uint64_t kLargestId = 0x7fffffffffffffffULL;

 private:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  struct Entry {
    Slot slot;
    std::uint32_t count;
  };
  Slot last_of(const std::vector<Slot>& slots, const RecordOrder& order) const;

  std::unordered_map<std::uint64_t, Entry> entries_;
  std::unordered_map<std::uint64_t, std::vector<Slot>> shared_;
  mutable std::atomic<std::uint64_t> largest_{0};
};

struct StoreState {
  std::shared_mutex lock;
  bool poisoned = false;  // set when a write section ends by an exception; never cleared
  const RecordOps* ops = nullptr;
  RecordOrder order;
  KeyIndex index;
  std::uint64_t list_revision = 0;  // counts the inserts, removes, moves and loads
  EditLog edits;
  // Each slot's key, kept beside the order: a record's key never changes, and reading all keys
  // then touches neither the records nor their key function.
  std::vector<std::uint64_t> slot_keys;
  // The keys in list order as of `ordered_revision`, for readers of every key: rebuilt by the
  // first reader after a change, under its own lock since readers share the store's.
  std::mutex ordered_lock;
  std::vector<std::uint64_t> ordered_keys;
  std::optional<std::uint64_t> ordered_revision;

  // Called by an edit right after it counted itself in `list_revision`: keys that were current
  // before it follow it, so the next reader of every key copies them instead of walking the
  // order. `edit` changes the keys as the edit changed the order.
  template <class Edit>
  void follow_ordered_keys(Edit edit) {
    std::lock_guard lock(ordered_lock);
    if (ordered_revision != list_revision - 1) return;
    edit(ordered_keys);
    ordered_revision = list_revision;
  }

  // A field write to the record in `slot`: its position is found only while the log keeps edits.
  void note_field(Slot slot) {
    edits.note(ChangeKind::Field, slot, edits.started() ? order.position_of(slot) : 0);
  }

  std::uint64_t key_of(Slot slot) const { return slot_keys[slot]; }
  void set_key(Slot slot, std::uint64_t key) {
    if (slot_keys.size() <= slot) slot_keys.resize(slot + 1);
    slot_keys[slot] = key;
  }
  std::uint64_t key_at(std::size_t position) const { return key_of(order.slot_at(position)); }
  // The position of the record the index names for `key`, when it names one.
  std::optional<std::size_t> indexed(std::uint64_t key) const {
    const std::optional<Slot> slot = index.named(key);
    if (!slot) return std::nullopt;
    return order.position_of(*slot);
  }
  // The first record in list order with `key`.
  std::optional<std::size_t> scan(std::uint64_t key) const {
    const std::optional<Slot> slot = index.first(key, order);
    if (!slot) return std::nullopt;
    return order.position_of(*slot);
  }
  // Replaces every record and indexes the new ones; answers the old.
  std::vector<qor::AnyBox> load(std::vector<qor::AnyBox> records);
};

[[noreturn]] void panic_store_poisoned();

class ReadSection {
 public:
  explicit ReadSection(StoreState& state) : lock_(state.lock), state_(state) {
    if (state_.poisoned) panic_store_poisoned();
  }
  StoreState* operator->() const noexcept { return &state_; }
  StoreState& operator*() const noexcept { return state_; }

 private:
  std::shared_lock<std::shared_mutex> lock_;
  StoreState& state_;
};

// Poisons the store when an exception leaves the section while it holds the lock.
class WriteSection {
 public:
  explicit WriteSection(StoreState& state)
      : lock_(state.lock), state_(state), uncaught_(std::uncaught_exceptions()) {
    if (state_.poisoned) panic_store_poisoned();
  }
  WriteSection(const WriteSection&) = delete;
  WriteSection& operator=(const WriteSection&) = delete;
  ~WriteSection() {
    if (std::uncaught_exceptions() > uncaught_) state_.poisoned = true;
  }
  StoreState* operator->() const noexcept { return &state_; }
  StoreState& operator*() const noexcept { return state_; }

 private:
  std::unique_lock<std::shared_mutex> lock_;
  StoreState& state_;
  int uncaught_;
};

}  // namespace qor_model
