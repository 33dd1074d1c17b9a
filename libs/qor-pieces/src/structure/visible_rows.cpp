/*
 * Stores a sequence of shown or hidden flags as bits packed into blocks, each with its own length
 * and count of shown records. Lookups skip whole blocks by these counts, and an insertion or
 * removal shifts bits within one block only, after which blocks are split or joined to keep their
 * sizes reasonable. Every change has to keep the block counts and the two totals in step. Bits
 * past the end of a block stay zero, since appending and joining only OR into them and counting
 * takes whole words.
 */
#include "qor_pieces/structure/visible_rows.hpp"

#include <algorithm>
#include <bit>

#include "qor/panic.hpp"

namespace qor_pieces {
namespace {

// A mask of the bits under `bit`: below(3) is 0b111 and below(0) is 0. The argument must stay
// under 64, as a wider shift is undefined, so callers treat a full word separately.
constexpr std::uint64_t below(std::size_t bit) { return (std::uint64_t{1} << bit) - 1; }

}  // namespace

void VisibleRows::clear() {
  blocks_.clear();
  size_ = 0;
  shown_ = 0;
}

void VisibleRows::push_back(bool shown) {
  // Appending stops at kFill, not at kBits. insert needs a free bit in whichever block it lands
  // in, so kFill has to stay under kBits.
  if (blocks_.empty() || blocks_.back().size >= kFill) blocks_.emplace_back();
  Block& block = blocks_.back();
  if (shown) {
    block.bits[block.size / 64] |= std::uint64_t{1} << (block.size % 64);
    ++block.shown;
    ++shown_;
  }
  ++block.size;
  ++size_;
}

// The lowest bit of `flags` is the first record, and bits from `count` up are ignored. The loop
// goes round again when the last block cannot take all the records.
void VisibleRows::append(std::uint64_t flags, std::size_t count) {
  if (count > 64) qor::panic("VisibleRows: {} flags appended at once", count);
  if (count < 64) flags &= below(count);
  while (count > 0) {
    if (blocks_.empty() || blocks_.back().size >= kFill) blocks_.emplace_back();
    Block& block = blocks_.back();
    const std::size_t n = std::min<std::size_t>(count, kFill - block.size);
    const std::uint64_t part = n == 64 ? flags : flags & below(n);
    const std::size_t word = block.size / 64;
    const std::size_t bit = block.size % 64;
    block.bits[word] |= part << bit;
    // Carries over what did not fit in the first word. With bit 60 and 10 records, four go into
    // this word and `part >> 4` puts the other six at the start of the next. At bit 0 nothing
    // spills, and a shift by 64 would be undefined.
    if (bit != 0 && bit + n > 64) block.bits[word + 1] |= part >> (64 - bit);
    const auto shown = static_cast<std::uint32_t>(std::popcount(part));
    block.size += static_cast<std::uint32_t>(n);
    block.shown += shown;
    size_ += n;
    shown_ += shown;
    flags = n == 64 ? 0 : flags >> n;
    count -= n;
  }
}

// The last block is never skipped, so the position just past the end resolves to the end of that
// block. With blocks of 100 and 50 records, 120 gives block 1 at offset 20 and 150 gives block 1
// at offset 50. Callers make sure that a block exists.
VisibleRows::Place VisibleRows::locate(std::size_t position) const {
  Place place;
  for (; place.block + 1 < blocks_.size(); ++place.block) {
    const Block& block = blocks_[place.block];
    if (position < block.size) break;
    position -= block.size;
    place.shown_before += block.shown;
  }
  place.offset = position;
  return place;
}

void VisibleRows::insert(std::size_t position, bool shown) {
  if (blocks_.empty()) blocks_.emplace_back();
  // The end lands at the end of the last block, which has room: a block splits once full.
  const Place place = locate(std::min(position, size_));
  Block& block = blocks_[place.block];
  const std::size_t word = place.offset / 64;
  const std::size_t bit = place.offset % 64;
  // Every bit from the offset on moves up by one; the block has room for it.
  for (std::size_t w = block.size / 64; w > word; --w) {
    block.bits[w] = (block.bits[w] << 1) | (block.bits[w - 1] >> 63);
  }
  const std::uint64_t low = block.bits[word] & below(bit);
  const std::uint64_t high = block.bits[word] & ~below(bit);
  // Inserting a shown record at bit 2 of 0b1011 keeps 0b11, moves 0b1000 up to 0b10000 and adds
  // 0b100, giving 0b10111. The bit that `high << 1` drops from a full word was already carried by
  // the loop.
  block.bits[word] = low | (high << 1) | (std::uint64_t{shown} << bit);
  ++block.size;
  ++size_;
  if (shown) {
    ++block.shown;
    ++shown_;
  }
  // Splitting at once, not at the next insertion, is what leaves room in every block for that
  // insertion.
  if (block.size == kBits) split(place.block);
}

bool VisibleRows::erase(std::size_t position) {
  if (position >= size_) qor::panic("VisibleRows: no record at position {}", position);
  const Place place = locate(position);
  Block& block = blocks_[place.block];
  const std::size_t word = place.offset / 64;
  const std::size_t bit = place.offset % 64;
  const std::size_t last = (block.size - 1) / 64;
  const bool was_shown = ((block.bits[word] >> bit) & 1) != 0;
  // Every bit past the offset moves down by one.
  const std::uint64_t low = block.bits[word] & below(bit);
  const std::uint64_t carried = word < last ? block.bits[word + 1] << 63 : 0;
  // The mask drops the removed bit, which the shift has moved to just under the offset. Removing
  // bit 2 of 0b10111 keeps 0b11 and brings 0b10000 down to 0b1000, giving 0b1011.
  block.bits[word] = low | ((block.bits[word] >> 1) & ~below(bit)) | carried;
  // Goes upwards this time, so each word reads the lowest bit of the next one before that word
  // shifts.
  for (std::size_t w = word + 1; w <= last; ++w) {
    const std::uint64_t next = w < last ? block.bits[w + 1] << 63 : 0;
    block.bits[w] = (block.bits[w] >> 1) | next;
  }
  --block.size;
  --size_;
  if (was_shown) {
    --block.shown;
    --shown_;
  }
  // Mending comes last because it may erase or join blocks, after which `block` no longer refers
  // to this one.
  mend(place.block);
  return was_shown;
}

bool VisibleRows::set(std::size_t position, bool shown) {
  if (position >= size_) qor::panic("VisibleRows: no record at position {}", position);
  const Place place = locate(position);
  Block& block = blocks_[place.block];
  std::uint64_t& word = block.bits[place.offset / 64];
  const std::uint64_t mask = std::uint64_t{1} << (place.offset % 64);
  const bool was_shown = (word & mask) != 0;
  // Without a change the counts must stay as they are, or they would drift from the bits.
  if (was_shown == shown) return was_shown;
  if (shown) {
    word |= mask;
    ++block.shown;
    ++shown_;
  } else {
    word &= ~mask;
    --block.shown;
    --shown_;
  }
  return was_shown;
}

bool VisibleRows::is_shown(std::size_t position) const {
  if (position >= size_) return false;
  const Place place = locate(position);
  return ((blocks_[place.block].bits[place.offset / 64] >> (place.offset % 64)) & 1) != 0;
}

// Counts the shown records before `position`, not the one at it; a position past the end gives the
// total. For the flags 1, 0, 1, 1, rank(2) is 1 and rank(3) is 2.
std::size_t VisibleRows::rank(std::size_t position) const {
  if (position >= size_) return shown_;
  const Place place = locate(position);
  const Block& block = blocks_[place.block];
  std::size_t count = place.shown_before;
  const std::size_t word = place.offset / 64;
  for (std::size_t w = 0; w < word; ++w) count += std::popcount(block.bits[w]);
  return count + std::popcount(block.bits[word] & below(place.offset % 64));
}

// The inverse of rank: for the flags 1, 0, 1, 1, select(1) is 2, the position of the second shown
// record.
std::size_t VisibleRows::select(std::size_t index) const {
  if (index >= shown_) qor::panic("VisibleRows: no shown record at index {}", index);
  std::size_t position = 0;
  for (const Block& block : blocks_) {
    if (index >= block.shown) {
      index -= block.shown;
      position += block.size;
      continue;
    }
    // Needs no bound on `w`, because the block holds more than `index` shown records and the word
    // is found before the bits run out.
    for (std::size_t w = 0;; ++w, position += 64) {
      std::uint64_t bits = block.bits[w];
      const auto count = static_cast<std::size_t>(std::popcount(bits));
      if (index >= count) {
        index -= count;
        continue;
      }
      // Each step clears the lowest set bit. For 0b1101 and index 1 this leaves 0b1100, whose
      // lowest set bit is at 2.
      for (; index > 0; --index) bits &= bits - 1;
      return position + static_cast<std::size_t>(std::countr_zero(bits));
    }
  }
  qor::panic("VisibleRows: block counts disagree at index {}", index);
}

void VisibleRows::split(std::size_t at) {
  Block upper;
  Block& lower = blocks_[at];
  constexpr std::size_t kHalf = kWords / 2;
  for (std::size_t w = 0; w < kHalf; ++w) {
    upper.bits[w] = lower.bits[kHalf + w];
    lower.bits[kHalf + w] = 0;
    upper.shown += static_cast<std::uint32_t>(std::popcount(upper.bits[w]));
  }
  upper.size = lower.size - static_cast<std::uint32_t>(kHalf * 64);
  lower.size = static_cast<std::uint32_t>(kHalf * 64);
  lower.shown -= upper.shown;
  // Inserting comes last, since it may move the blocks and leave `lower` dangling.
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at) + 1, upper);
}

// An emptied block is removed. Otherwise it joins a neighbour, the next one first, only if both
// together fill at most half a block, so a joined block is not soon split again.
void VisibleRows::mend(std::size_t at) {
  if (blocks_[at].size == 0) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at));
    return;
  }
  if (at + 1 < blocks_.size() && blocks_[at].size + blocks_[at + 1].size <= kBits / 2) {
    join(at);
  } else if (at > 0 && blocks_[at - 1].size + blocks_[at].size <= kBits / 2) {
    join(at - 1);
  }
}

// The caller has checked that both fit in one block. Bits are copied one at a time because `into`
// may end in the middle of a word, and its size grows only after the loop, which uses the old size
// as its base.
void VisibleRows::join(std::size_t first) {
  Block& into = blocks_[first];
  const Block& from = blocks_[first + 1];
  for (std::size_t i = 0; i < from.size; ++i) {
    if (((from.bits[i / 64] >> (i % 64)) & 1) != 0) {
      const std::size_t at = into.size + i;
      into.bits[at / 64] |= std::uint64_t{1} << (at % 64);
    }
  }
  into.size += from.size;
  into.shown += from.shown;
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first) + 1);
}

// Returns the next `count` flags, lowest bit first, and moves the reader on. `count` may be at
// most 64 and at most the number of records left, as nothing here stops at the last block.
std::uint64_t VisibleRows::Reader::take(std::size_t count) {
  std::uint64_t out = 0;
  std::size_t got = 0;
  while (got < count) {
    const Block& at = rows_.blocks_[block_];
    if (offset_ == at.size) {
      ++block_;
      offset_ = 0;
      continue;
    }
    const std::size_t bit = offset_ % 64;
    // A piece ends at the count, the block or the word, whichever is nearest. Taking 64 at offset
    // 90 of a block of 100 reads 10 flags, then goes on in the next block.
    const std::size_t n = std::min({count - got, at.size - offset_, 64 - bit});
    const std::uint64_t mask = n == 64 ? ~std::uint64_t{0} : below(n);
    out |= ((at.bits[offset_ / 64] >> bit) & mask) << got;
    got += n;
    offset_ += n;
  }
  return out;
}

// Two sequences with the same flags are equal even if one holds them in a single block and the
// other in two, as happens after different edits.
bool operator==(const VisibleRows& a, const VisibleRows& b) {
  if (a.size_ != b.size_ || a.shown_ != b.shown_) return false;
  // A word at a time, however the blocks are cut.
  VisibleRows::Reader from_a(a);
  VisibleRows::Reader from_b(b);
  for (std::size_t left = a.size_; left > 0;) {
    const std::size_t count = std::min<std::size_t>(left, 64);
    if (from_a.take(count) != from_b.take(count)) return false;
    left -= count;
  }
  return true;
}

}  // namespace qor_pieces
