// The key index of a store's records.
#include <algorithm>
#include <utility>

#include "store_state.hpp"

namespace qor_model {

// With duplicates this gives the record latest in list order, since the entry's slot is kept at
// that one; first() gives the earliest.
std::optional<Slot> KeyIndex::named(std::uint64_t key) const {
  auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return found->second.slot;
}

std::optional<Slot> KeyIndex::first(std::uint64_t key, const RecordOrder& order) const {
  auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  if (found->second.count == 1) return found->second.slot;
  // The shared slots are in the order they were added, not list order, so the earliest has to be
  // searched for by position.
  const std::vector<Slot>& slots = shared_.at(key);
  return *std::min_element(slots.begin(), slots.end(), [&](Slot a, Slot b) {
    return order.position_of(a) < order.position_of(b);
  });
}

std::size_t KeyIndex::count(std::uint64_t key) const {
  auto found = entries_.find(key);
  return found == entries_.end() ? 0 : found->second.count;
}

Slot KeyIndex::last_of(const std::vector<Slot>& slots, const RecordOrder& order) const {
  return *std::max_element(slots.begin(), slots.end(), [&](Slot a, Slot b) {
    return order.position_of(a) < order.position_of(b);
  });
}

// An entry with count 1 has no list in shared_; from the second record on, the list holds every
// slot of the key. With `last` the caller vouches that the slot comes after the key's others,
// which saves the search by position.
void KeyIndex::add(std::uint64_t key, Slot slot, const RecordOrder& order, bool last) {
  auto [found, fresh] = entries_.try_emplace(key, Entry{slot, 1});
  if (fresh) {
    const std::uint64_t known = largest_.load(std::memory_order_relaxed);
    // An unknown largest stays unknown here: a new key says nothing about the larger ones already
    // held. A repeated key needs no check, as its first add made it.
    if (known != kUnknown && key >= 1 && key <= kLargestId && key > known) {
      largest_.store(key, std::memory_order_relaxed);
    }
    return;
  }
  Entry& entry = found->second;
  std::vector<Slot>& slots = shared_[key];
  // The second record brings the first one's slot along: key 7 at slot 0, then added at slot 3,
  // gives the list {0, 3} and count 2.
  if (entry.count == 1) slots.push_back(entry.slot);
  slots.push_back(slot);
  ++entry.count;
  entry.slot = last ? slot : last_of(slots, order);
}

void KeyIndex::drop(std::uint64_t key, Slot slot, const RecordOrder& order) {
  auto found = entries_.find(key);
  if (found == entries_.end()) return;
  Entry& entry = found->second;
  if (entry.count == 1) {
    if (entry.slot != slot) return;
    entries_.erase(found);
    if (largest_.load(std::memory_order_relaxed) == key) {
      // Finding the next largest would take a scan of every key, so it is left unknown until
      // remember_largest() or clear() sets it.
      largest_.store(kUnknown, std::memory_order_relaxed);
    }
    return;
  }
  auto shared = shared_.find(key);
  std::vector<Slot>& slots = shared->second;
  auto at = std::find(slots.begin(), slots.end(), slot);
  if (at == slots.end()) return;
  slots.erase(at);
  --entry.count;
  if (entry.count == 1) {
    entry.slot = slots.front();
    shared_.erase(shared);
  } else if (entry.slot == slot) {
    // The dropped slot has already left the list, so its position is not asked for.
    entry.slot = last_of(slots, order);
  }
}

// Called once the order holds the new positions, as a move can change which duplicate is last.
void KeyIndex::moved(std::uint64_t key, const RecordOrder& order) {
  auto found = entries_.find(key);
  if (found == entries_.end() || found->second.count == 1) return;
  found->second.slot = last_of(shared_.at(key), order);
}

void KeyIndex::clear() {
  entries_.clear();
  shared_.clear();
  // Zero means known and empty, so the adds that follow can raise it again.
  largest_.store(0, std::memory_order_relaxed);
}

std::optional<std::uint64_t> KeyIndex::largest() const {
  const std::uint64_t known = largest_.load(std::memory_order_relaxed);
  if (known == kUnknown) return std::nullopt;
  return known;
}

void KeyIndex::remember_largest(std::uint64_t largest) const {
  largest_.store(largest, std::memory_order_relaxed);
}

std::vector<qor::AnyBox> StoreState::load(std::vector<qor::AnyBox> records) {
  // Keys are read before the records are moved into the order, and the order is filled before the
  // index, which may ask it for positions.
  slot_keys.clear();
  slot_keys.reserve(records.size() + records.size() / 8);  // room for adds, as the order has
  for (const qor::AnyBox& record : records) slot_keys.push_back(ops->key(record));
  std::vector<qor::AnyBox> old = order.assign(std::move(records));
  index.clear();
  // The slots of a fresh order follow the list order, each the last so far.
  for (Slot slot = 0; slot < order.size(); ++slot) index.add(key_of(slot), slot, order, true);
  return old;
}

}  // namespace qor_model
