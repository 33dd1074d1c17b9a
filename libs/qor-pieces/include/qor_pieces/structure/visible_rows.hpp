#pragma once
// Which records of a store a filtered List shows, in store order: one bit per record, in blocks
// that keep their count of records and of shown ones. Finding a position walks the block counts
// (about two hundred at 100,000 records) and then a few words of bits, so a shown row's position,
// the row shown at an index and an edit anywhere cost the same small amount at any size that a
// List holds.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qor_pieces {

class VisibleRows {
 public:
  // Records, and shown records.
  std::size_t size() const noexcept { return size_; }
  std::size_t shown() const noexcept { return shown_; }

  void clear();
  // Adds a record at the end; what a full read of the records uses.
  void push_back(bool shown);
  // Adds `count` records (at most 64) at the end, the first one's flag in the lowest bit of
  // `flags`; bits from `count` on are ignored.
  void append(std::uint64_t flags, std::size_t count);
  // A position at or past the end appends.
  void insert(std::size_t position, bool shown);
  // Removes the record at `position` (below size()) and answers whether it was shown.
  bool erase(std::size_t position);
  // Sets whether the record at `position` (below size()) is shown; answers the old flag.
  bool set(std::size_t position, bool shown);
  bool is_shown(std::size_t position) const;
  // The number of shown records before `position` (at most size()).
  std::size_t rank(std::size_t position) const;
  // The position of the shown record at `index` (below shown()).
  std::size_t select(std::size_t index) const;

  // Visits the position of every shown record, in order.
  template <class Visit>
  void for_each_shown(Visit&& visit) const {
    std::size_t base = 0;
    for (const Block& block : blocks_) {
      for (std::size_t w = 0; w * 64 < block.size; ++w) {
        for (std::uint64_t bits = block.bits[w]; bits != 0; bits &= bits - 1) {
          visit(base + w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        }
      }
      base += block.size;
    }
  }

  // The same flags in the same order, however the blocks are cut.
  friend bool operator==(const VisibleRows& a, const VisibleRows& b);

 private:
  static constexpr std::size_t kWords = 16;
  static constexpr std::size_t kBits = kWords * 64;
  // A full read fills blocks to three quarters, so inserts do not split them at once.
  static constexpr std::size_t kFill = kBits * 3 / 4;

  struct Block {
    std::uint32_t size = 0;
    std::uint32_t shown = 0;
    std::array<std::uint64_t, kWords> bits{};  // bits at and past `size` stay clear
  };

  // The block holding `position`, the position inside it, and the shown records before the
  // block. A position at the end lands at the end of the last block.
  // Reads the flags in order, up to 64 at a time (the first in the lowest bit).
  class Reader {
   public:
    explicit Reader(const VisibleRows& rows) : rows_(rows) {}
    std::uint64_t take(std::size_t count);

   private:
    const VisibleRows& rows_;
    std::size_t block_ = 0;
    std::size_t offset_ = 0;
  };

  struct Place {
    std::size_t block = 0;
    std::size_t offset = 0;
    std::size_t shown_before = 0;
  };
  Place locate(std::size_t position) const;
  // A full block becomes two halves.
  void split(std::size_t block);
  // After a removal: an empty block goes, and a block joins a neighbour they both fit in half.
  void mend(std::size_t block);
  void join(std::size_t first);

  std::vector<Block> blocks_;
  std::size_t size_ = 0;
  std::size_t shown_ = 0;
};

}  // namespace qor_pieces
