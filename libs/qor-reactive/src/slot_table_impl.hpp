#pragma once
// The runtime's generational storage. A second arena beside qor::Arena on purpose; that one
// serves the element tree, and does not serve here because:
// - a freed slot here keeps its record constructed, so the next node of the slot reuses the
//   capacity of its edge lists: creating and disposing scopes in a loop allocates nothing for
//   the graph itself (qor::Arena destroys the value in its std::optional);
// - slots are cache-line aligned, and the rarely used part of a record lives in a separate cold
//   list, so that the lookup on every read and marking step touches one line;
// - keys the table handed out itself are checked by version alone (get_issued), sparing the
//   range and parity tests on the drain's every step; insert hands out an empty record to fill
//   in place instead of moving a value in.
// The caller empties a record before freeing its slot.
//
// Slots are handed out one by one (insert / free) or in runs: consecutive slots a caller takes
// together and fills in order (take_run / issue_at), frees in order (release_run) and gives back
// together (give_back_run). A run's slots then sit side by side, and neither handing one out nor
// freeing it touches a free list. A table uses one way or the other.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor_reactive::detail {

[[noreturn]] void panic_table_full();

struct NoColdRecord {};

template <class T, class Key, class Cold = NoColdRecord>
class SlotTable {
 public:
  SlotTable() {  // slot 0: the sentinel, version 0, never handed out
    cold_.emplace_back();
    slots_.emplace_back();
  }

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
    return append();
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

  // The first of `size` (a power of two up to kMaxRun) free slots in a row: a run given back
  // earlier, or new slots at the end.
  std::uint32_t take_run(std::uint32_t size) {
    std::uint32_t& head = free_runs_[run_class(size)];
    if (head != kNoFree) {
      std::uint32_t start = head;
      head = slots_[start].next_free;
      return start;
    }
    return append_run(size);
  }
  // Hands out the free slot at `index`, which lies in a run the caller holds.
  Key issue_at(std::uint32_t index) noexcept {
    Slot& slot = slots_[index];
    slot.version += 1;  // even to odd
    ++live_count_;
    return Key{slot.version, index};
  }
  // Frees the live slots [start, end) of a run the caller holds, in order, each after
  // `empty(record)` has emptied its record. False when a slot's versions are used up: the run must
  // then never be given back. `empty` must not hand out slots (the table stays put).
  template <class Empty>
  bool release_run(std::uint32_t start, std::uint32_t end, Empty&& empty) {
    bool reusable = true;
    Slot* last = slots_.data() + end;
    for (Slot* slot = slots_.data() + start; slot != last; ++slot) {
      empty(slot->record);
      // A version that wraps to 0 retires the slot: a wrapped version could bring a stale key
      // back to life, and 0 never matches a key.
      slot->version += 1;
      if (slot->version == 0) [[unlikely]]
        reusable = false;
    }
    live_count_ -= end - start;
    return reusable;
  }
  // Gives back a run whose slots are all free, for the next run of its size.
  void give_back_run(std::uint32_t start, std::uint32_t size) noexcept {
    std::uint32_t& head = free_runs_[run_class(size)];
    slots_[start].next_free = head;
    head = start;
  }
  std::uint32_t version_at(std::uint32_t index) const noexcept { return slots_[index].version; }

  static constexpr std::uint32_t kMaxRun = 64;

  bool contains(Key key) const noexcept {
    return key.index < slot_count_ && (key.version & 1U) != 0 &&
           slots_[key.index].version == key.version;
  }
  T* get(Key key) noexcept { return contains(key) ? &slots_[key.index].record : nullptr; }
  const T* get(Key key) const noexcept {
    return contains(key) ? &slots_[key.index].record : nullptr;
  }
  // The same for a key this table handed out itself (from an edge list, the observer stack or the
  // effect queue; never the null key): the table never shrinks, so its index is in range, and its
  // version is odd, so it matches only while its slot is occupied. Spares the range and parity
  // tests on the drain's and the marking walk's every step. nullptr for a slot freed since.
  T* get_issued(Key key) noexcept {
    Slot& slot = slots_[key.index];
    return slot.version == key.version ? &slot.record : nullptr;
  }

  // The record of a slot whether live or free: a freed record can take back list buffers.
  T& record_at(std::uint32_t index) noexcept { return slots_[index].record; }
  // The slot index of a record of this table.
  std::uint32_t index_of(const T& record) const noexcept {
    auto offset = reinterpret_cast<const std::byte*>(&record) -
                  reinterpret_cast<const std::byte*>(slots_.data()) - offsetof(Slot, record);
    return static_cast<std::uint32_t>(static_cast<std::size_t>(offset) / sizeof(Slot));
  }
  Cold& cold_at(std::uint32_t index) noexcept { return cold_[index]; }

  std::uint32_t live_count() const noexcept { return live_count_; }
  // The slots as bytes, for the inline reads (read_path.hpp); moves when the table grows.
  std::byte* slot_bytes() noexcept { return reinterpret_cast<std::byte*>(slots_.data()); }
  static constexpr std::size_t slot_size() noexcept { return sizeof(Slot); }
  static constexpr std::size_t record_offset() noexcept { return offsetof(Slot, record); }
  std::size_t slot_count() const noexcept { return slot_count_; }

 private:
  // A slot at the end. Out of line: once the table has grown, insert reuses freed slots, and the
  // small reuse path is then inlined into every node creation.
  [[gnu::noinline]] Key append() {
    if (slots_.size() >= kSlotLimit) panic_table_full();
    auto index = static_cast<std::uint32_t>(slots_.size());
    cold_.emplace_back();  // first: a failure then leaves no slot without its cold record
    slots_.emplace_back().version = 1;
    slot_count_ = index + 1;
    ++live_count_;
    return Key{1, index};
  }

  [[gnu::noinline]] std::uint32_t append_run(std::uint32_t size) {
    if (slots_.size() + size > kSlotLimit) panic_table_full();
    auto start = static_cast<std::uint32_t>(slots_.size());
    cold_.resize(cold_.size() +
                 size);  // first: a failure then leaves no slot without its cold record
    slots_.resize(slots_.size() + size);
    slot_count_ = start + size;
    return start;
  }
  static constexpr std::array<std::uint32_t, std::countr_zero(kMaxRun) + 1>
  make_free_run_heads() noexcept {
    std::array<std::uint32_t, std::countr_zero(kMaxRun) + 1> heads{};
    for (std::uint32_t& head : heads) head = kNoFree;
    return heads;
  }
  static constexpr std::size_t run_class(std::uint32_t size) noexcept {
    return static_cast<std::size_t>(std::countr_zero(size));
  }

  static constexpr std::uint32_t kNoFree = 0xFFFF'FFFFu;
  static constexpr std::size_t kSlotLimit = 0xFFFF'FFFFu;

  // Cache-line aligned: a node slot then spans exactly two lines, and the version a lookup tests
  // shares the first with the fields a read and a drain step use next.
  struct alignas(64) Slot {
    std::uint32_t version = 0;  // odd while occupied
    std::uint32_t next_free = 0;
    T record{};
  };

  std::vector<Slot> slots_;
  std::vector<Cold> cold_;  // by slot index
  // Runs given back, by size (1, 2, 4, … kMaxRun): the first slot of the latest, whose
  // `next_free` links to the next run of that size.
  std::array<std::uint32_t, std::countr_zero(kMaxRun) + 1> free_runs_ = make_free_run_heads();
  // slots_.size(), kept apart: the lookups on every read would otherwise divide by the slot size.
  std::uint32_t slot_count_ = 1;
  std::uint32_t free_head_ = kNoFree;
  std::uint32_t live_count_ = 0;
};

}  // namespace qor_reactive::detail
