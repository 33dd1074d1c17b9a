#pragma once
// The runtime's generational storage. Unlike qor::Arena, a freed slot keeps its record
// constructed, so a record reused by the next node keeps the capacity of its lists: creating and
// disposing scopes in a loop allocates nothing for the graph itself. The caller empties a record
// before freeing its slot.

#include <cstdint>
#include <vector>

namespace qor_reactive::detail {

[[noreturn]] void panic_table_full();

template <class T, class Key>
class SlotTable {
 public:
  SlotTable() { slots_.emplace_back(); }  // slot 0: the sentinel, version 0, never handed out

  // A fresh slot (the most recently freed first) whose record is empty; fill it through get().
  Key insert() {
    if (free_head_ != kNoFree) {
      std::uint32_t index = free_head_;
      Slot& slot = slots_[index];
      free_head_ = slot.next_free;
      slot.version += 1;  // even to odd
      ++live_count_;
      return Key{slot.version, index};
    }
    if (slots_.size() >= kSlotLimit) panic_table_full();
    auto index = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back().version = 1;
    slot_count_ = index + 1;
    ++live_count_;
    return Key{1, index};
  }

  // Frees a live slot; the record stays for reuse and must have been emptied by the caller.
  void free(Key key) noexcept {
    Slot& slot = slots_[key.index];
    --live_count_;
    if (slot.version == 0xFFFF'FFFFu) {
      slot.version = 0;  // retired: a wrapped version could bring a stale key back to life
      return;
    }
    slot.version += 1;
    slot.next_free = free_head_;
    free_head_ = key.index;
  }

  bool contains(Key key) const noexcept {
    return key.index < slot_count_ && (key.version & 1U) != 0 &&
           slots_[key.index].version == key.version;
  }
  T* get(Key key) noexcept { return contains(key) ? &slots_[key.index].record : nullptr; }
  const T* get(Key key) const noexcept {
    return contains(key) ? &slots_[key.index].record : nullptr;
  }

  // The record of a slot whether live or free: a freed record can take back list buffers.
  T& record_at(std::uint32_t index) noexcept { return slots_[index].record; }

  std::uint32_t live_count() const noexcept { return live_count_; }
  std::size_t slot_count() const noexcept { return slot_count_; }

 private:
  static constexpr std::uint32_t kNoFree = 0xFFFF'FFFFu;
  static constexpr std::size_t kSlotLimit = 0xFFFF'FFFFu;

  struct Slot {
    std::uint32_t version = 0;  // odd while occupied
    std::uint32_t next_free = 0;
    T record{};
  };

  std::vector<Slot> slots_;
  // slots_.size(), kept apart: the lookups on every read would otherwise divide by the slot size.
  std::uint32_t slot_count_ = 1;
  std::uint32_t free_head_ = kNoFree;
  std::uint32_t live_count_ = 0;
};

}  // namespace qor_reactive::detail
