#pragma once
// Generational arenas: slots addressed by (version, index) keys that go stale when the slot is
// freed, so a key can never reach a later occupant of its slot.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qor {

// One layout for every key type; the 64-bit form puts the version in the high half. Distinct
// tags make distinct types, so keys of different arenas cannot be mixed.
template <class Tag>
struct GenKey {
  std::uint32_t version = 0;
  std::uint32_t index = 0;
  constexpr std::uint64_t bits() const noexcept { return (std::uint64_t{version} << 32) | index; }
  static constexpr GenKey from_bits(std::uint64_t b) noexcept {
    return {static_cast<std::uint32_t>(b >> 32), static_cast<std::uint32_t>(b)};
  }
  friend constexpr bool operator==(GenKey, GenKey) = default;
};

namespace detail {
[[noreturn]] void panic_arena_full();
// Tests reach an arena's internals through a specialisation of this.
template <class Arena>
struct ArenaProbe;
}  // namespace detail

// Serves the element tree's node model. The reactive runtime keeps its own SlotTable instead:
// its hot records are cache-line aligned and stay constructed across reuse, and it checks only
// the version of keys it handed out itself, where this arena checks every key it is given.
template <class T, class Key>
class Arena {
 public:
  // Slot 0 is a sentinel (version 0), never handed out.
  Arena() { slots_.emplace_back(); }

  // Reuses the most recently freed slot, else appends one (version 1). Panics "arena is full"
  // when 4294967295 slots exist and none is free. Strong guarantee: when moving the value in
  // throws, the arena is as it was (growing the slot vector follows std::vector's own rule).
  Key insert(T value) {
    if (free_head_ < slots_.size()) {
      std::uint32_t index = free_head_;
      Slot& slot = slots_[index];
      slot.value.emplace(std::move(value));  // first: a throw leaves the slot free
      free_head_ = slot.next_free;
      slot.version += 1;  // even to odd
      ++live_count_;
      return Key{slot.version, index};
    }
    if (slots_.size() >= slot_limit_) detail::panic_arena_full();
    auto index = static_cast<std::uint32_t>(slots_.size());
    Slot& slot = slots_.emplace_back();
    try {
      slot.value.emplace(std::move(value));
    } catch (...) {
      slots_.pop_back();
      throw;
    }
    slot.version = 1;
    free_head_ = static_cast<std::uint32_t>(slots_.size());
    ++live_count_;
    return Key{1, index};
  }

  // Stale key: nullopt. Frees the slot (version + 1, even); a slot whose version would wrap is
  // retired for good instead of going back on the free list.
  std::optional<T> remove(Key key) {
    if (!contains(key)) return std::nullopt;
    Slot& slot = slots_[key.index];
    std::optional<T> out(std::move(slot.value));
    slot.value.reset();
    --live_count_;
    if (slot.version == kMaxVersion) {
      slot.version = 0;  // retired: never live again, never reused
    } else {
      slot.version += 1;
      slot.next_free = free_head_;  // last freed, first reused
      free_head_ = key.index;
    }
    return out;
  }

  T* get(Key key) noexcept { return contains(key) ? &*slots_[key.index].value : nullptr; }
  const T* get(Key key) const noexcept {
    return contains(key) ? &*slots_[key.index].value : nullptr;
  }

  bool contains(Key key) const noexcept {
    return key.index < slots_.size() && (key.version & 1U) != 0 &&
           slots_[key.index].version == key.version;
  }

  std::uint32_t live_count() const noexcept { return live_count_; }

  // Calls f(key, value) for every live slot, in slot order; f must not insert or remove.
  template <class F>
  void for_each(F&& f) const {
    for (std::uint32_t index = 1; index < slots_.size(); ++index) {
      const Slot& slot = slots_[index];
      if (slot.value) f(Key{slot.version, index}, *slot.value);
    }
  }

 private:
  template <class>
  friend struct detail::ArenaProbe;

  static constexpr std::uint32_t kMaxVersion = 0xFFFF'FFFF;

  struct Slot {
    std::uint32_t version = 0;  // odd while occupied
    std::uint32_t next_free = 0;
    std::optional<T> value;
  };

  std::vector<Slot> slots_;
  // Index of the most recently freed slot; equals the slot count when none is free.
  std::uint32_t free_head_ = 1;
  std::uint32_t live_count_ = 0;
  std::size_t slot_limit_ = 0xFFFF'FFFF;
};

}  // namespace qor
