#pragma once
// A store's records in list order. Each record sits in a slot that keeps its number while the
// record lives, so a key can name its slot; the list order is a tree over the slots that finds a
// position, and the slot at a position, in logarithmic time, and inserts, removes and moves a
// record anywhere in the same.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qor/any_box.hpp"

namespace qor_model {

class RecordOrder {
 public:
  using Slot = std::uint32_t;
  static constexpr Slot kNone = UINT32_MAX;

  std::size_t size() const noexcept { return root_ == kNone ? 0 : links_[root_].size; }
  bool empty() const noexcept { return root_ == kNone; }

  // Replaces every record; answers the old ones in their list order.
  std::vector<qor::AnyBox> assign(std::vector<qor::AnyBox> records);
  // A position at or past the end appends.
  Slot insert(std::size_t position, qor::AnyBox record);
  qor::AnyBox erase(Slot slot);
  // Moves the record to `to` (clamped to the last position) as if removed and inserted again.
  void move(Slot slot, std::size_t to);

  // `position` must be below size().
  Slot slot_at(std::size_t position) const;
  std::size_t position_of(Slot slot) const;
  qor::AnyBox& record(Slot slot) { return records_[slot]; }
  const qor::AnyBox& record(Slot slot) const { return records_[slot]; }

  // Visits every slot in list order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    std::vector<Slot> stack;
    Slot at = root_;
    while (at != kNone || !stack.empty()) {
      while (at != kNone) {
        stack.push_back(at);
        at = links_[at].left;
      }
      at = stack.back();
      stack.pop_back();
      visit(at);
      at = links_[at].right;
    }
  }

 private:
  struct Links {
    Slot left = kNone;
    Slot right = kNone;
    Slot parent = kNone;
    std::uint32_t size = 1;
    std::uint32_t priority = 0;
  };

  std::uint32_t size_of(Slot slot) const { return slot == kNone ? 0 : links_[slot].size; }
  std::uint32_t next_priority();
  Slot take_slot(qor::AnyBox record);
  // Recounts `slot` from its children and points them back at it.
  void pull(Slot slot);
  // The first `count` records into `before`, the rest into `after`.
  void split(Slot tree, std::size_t count, Slot& before, Slot& after);
  Slot merge(Slot before, Slot after);
  // Takes a lone slot (no children) into the order at `position`.
  void link_at(Slot slot, std::size_t position);
  // Takes the slot out of the order; its record stays.
  void unlink(Slot slot);

  std::vector<Links> links_;
  std::vector<qor::AnyBox> records_;
  std::vector<Slot> free_;
  Slot root_ = kNone;
  std::uint64_t seed_ = 0x9e3779b97f4a7c15ULL;
};

}  // namespace qor_model
