/*
 * Keeps the searchable text of a list of records in blocks and answers which records a query
 * accepts. Each block joins its records' texts into one string, and each record stores only where
 * its text ends there, so an edit moves the ends of the later records in the same block and leaves
 * other blocks alone. Blocks split as they grow and join as they shrink. A query scans each
 * block's string once, turns the hits into bit words and appends them to the caller's rows in
 * record order.
 */
#include "qor_pieces/structure/search_index.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "qor/panic.hpp"

namespace qor_pieces {

// The rule for a single entry that `block_flags` applies to a whole block, so the two must agree.
// An empty needle is found in any text.
bool search_accepts(const SearchQuery& query, const SearchEntry& entry) {
  return (entry.marks & query.hidden_marks) == 0 &&
         entry.text.find(query.needle) != std::string::npos;
}

void SearchIndex::clear() {
  blocks_.clear();
  size_ = 0;
}

// Walks the blocks, taking each one's record count off `position`. The last block takes whatever
// remains, so a position past the end yields an offset past its records; callers check the range
// first.
SearchIndex::Place SearchIndex::locate(std::size_t position) const {
  Place place;
  for (; place.block + 1 < blocks_.size(); ++place.block) {
    const std::size_t count = blocks_[place.block].records.size();
    if (position < count) break;
    position -= count;
  }
  place.offset = position;
  return place;
}

void SearchIndex::shift_ends(Block& block, std::size_t at, std::int64_t delta) {
  for (std::size_t i = at; i < block.records.size(); ++i) {
    block.records[i].end = static_cast<std::uint32_t>(block.records[i].end + delta);
  }
}

// A null entry still gets a record, with empty text and `present` false, so the records after it
// keep their positions.
void SearchIndex::push_back(const SearchEntry* entry) {
  if (blocks_.empty() || blocks_.back().records.size() >= kFill) blocks_.emplace_back();
  Block& block = blocks_.back();
  if (entry != nullptr) block.text += entry->text;
  block.records.push_back({static_cast<std::uint32_t>(block.text.size()),
                           entry != nullptr ? entry->marks : 0, entry != nullptr});
  ++size_;
}

void SearchIndex::insert(std::size_t position, const SearchEntry* entry) {
  // The end, as a full read fills it, without a walk over the blocks.
  if (position >= size_) return push_back(entry);
  const Place place = locate(position);
  Block& block = blocks_[place.block];
  const std::uint32_t begin = block.begin(place.offset);
  const std::string_view text = entry != nullptr ? std::string_view(entry->text) : "";
  block.text.insert(begin, text);
  block.records.insert(block.records.begin() + static_cast<std::ptrdiff_t>(place.offset),
                       Meta{static_cast<std::uint32_t>(begin + text.size()),
                            entry != nullptr ? entry->marks : 0, entry != nullptr});
  // The new record's end is already right, so only the ones after it move.
  shift_ends(block, place.offset + 1, static_cast<std::int64_t>(text.size()));
  ++size_;
  if (block.records.size() < kSplit) return;
  // The upper half moves to a block of its own.
  const std::size_t half = block.records.size() / 2;
  // Ends count from the start of their own block, so the upper half's must drop by `cut`. Texts
  // "ab", "c", "def", "g" have ends 2, 3, 6, 7; with half 2 the cut is 3, and the upper block
  // holds "defg" with ends 3, 4.
  const std::uint32_t cut = block.begin(half);
  Block upper;
  upper.text = block.text.substr(cut);
  upper.records.assign(block.records.begin() + static_cast<std::ptrdiff_t>(half),
                       block.records.end());
  shift_ends(upper, 0, -static_cast<std::int64_t>(cut));
  block.text.resize(cut);
  block.records.resize(half);
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(place.block) + 1, std::move(upper));
}

void SearchIndex::erase(std::size_t position) {
  if (position >= size_) qor::panic("SearchIndex: no record at position {}", position);
  const Place place = locate(position);
  Block& block = blocks_[place.block];
  const std::uint32_t begin = block.begin(place.offset);
  const std::uint32_t length = block.records[place.offset].end - begin;
  block.text.erase(begin, length);
  block.records.erase(block.records.begin() + static_cast<std::ptrdiff_t>(place.offset));
  // The next record has slid into this offset, so the shift starts here and not one further.
  shift_ends(block, place.offset, -static_cast<std::int64_t>(length));
  --size_;
  if (block.records.empty()) {
    // `block` refers to nothing valid after this, hence the return before the join below.
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(place.block));
    return;
  }
  // Deletes leave no long run of small blocks: one joins its successor when both fit in half.
  if (place.block + 1 < blocks_.size() &&
      block.records.size() + blocks_[place.block + 1].records.size() <= kFill / 2) {
    Block& next = blocks_[place.block + 1];
    // Taken before the texts are joined: with 5 bytes here, the successor's ends 2 and 4 become 7
    // and 9.
    const auto base = static_cast<std::int64_t>(block.text.size());
    const std::size_t first = block.records.size();
    block.text += next.text;
    block.records.insert(block.records.end(), next.records.begin(), next.records.end());
    shift_ends(block, first, base);
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(place.block) + 1);
  }
}

void SearchIndex::set(std::size_t position, const SearchEntry* entry) {
  if (position >= size_) qor::panic("SearchIndex: no record at position {}", position);
  const Place place = locate(position);
  Block& block = blocks_[place.block];
  Meta& meta = block.records[place.offset];
  const std::uint32_t begin = block.begin(place.offset);
  const std::uint32_t length = meta.end - begin;
  const std::string_view text = entry != nullptr ? std::string_view(entry->text) : "";
  block.text.replace(begin, length, text);
  meta.marks = entry != nullptr ? entry->marks : 0;
  meta.present = entry != nullptr;
  // The shift includes the record itself, whose end is still the old one: "abc" replaced by "z"
  // moves it and all later ends in the block by -2.
  shift_ends(block, place.offset,
             static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(length));
}

void SearchIndex::move(std::size_t from, std::size_t to) {
  if (from >= size_) qor::panic("SearchIndex: no record at position {}", from);
  const Place place = locate(from);
  const Block& block = blocks_[place.block];
  // The record is copied out before `erase`, which may drop or join its block. `to` counts
  // positions after the removal, and one past the end appends.
  const Meta meta = block.records[place.offset];
  std::optional<SearchEntry> entry;
  if (meta.present) {
    const std::uint32_t begin = block.begin(place.offset);
    entry = SearchEntry{block.text.substr(begin, meta.end - begin), meta.marks};
  }
  erase(from);
  insert(to, entry ? &*entry : nullptr);
}

void SearchIndex::block_flags(const Block& block, const SearchQuery& query,
                              std::vector<std::uint64_t>& words) {
  const std::size_t count = block.records.size();
  // One bit for each record, rounded up to whole words: 70 records take two.
  words.assign((count + 63) / 64, 0);
  const auto mark = [&](std::size_t i) { words[i / 64] |= std::uint64_t{1} << (i % 64); };
  const std::string_view needle = query.needle;
  if (needle.empty()) {
    for (std::size_t i = 0; i < count; ++i) mark(i);
  } else {
    // One scan of the block's string for the needle's first byte. A hit whose needle would run
    // past its record's end straddles two records: the record cannot hold the needle from any
    // later byte either, so the scan goes on from the next record.
    const char* const text = block.text.data();
    const std::size_t length = block.text.size();
    const std::size_t rest = needle.size() - 1;
    std::size_t from = 0;
    std::size_t i = 0;
    while (i < count && from < length) {
      const void* hit = std::memchr(text + from, needle.front(), length - from);
      if (hit == nullptr) break;
      // The hit lies before the last record's end, so the walk to its record stops in range.
      // Records with empty text are passed over, since their end is not beyond the hit.
      const auto found = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
      while (block.records[i].end <= found) ++i;
      const std::size_t end = block.records[i].end;
      // Texts "ab" and "cab" join to "abcab" with ends 2 and 5. The needle "bc" hits at 1, but 1 +
      // 1 reaches the end 2, so no match is taken across the border.
      if (found + rest >= end) {
        from = end;
        ++i;
      } else if (rest == 0 || std::memcmp(text + found + 1, needle.data() + 1, rest) == 0) {
        mark(i);
        from = end;
        ++i;
      } else {
        // Only the first byte matched; the same record may still hold the needle further on.
        from = found + 1;
      }
    }
  }
  // Records gone when their edit was read, and hidden marks.
  for (std::size_t w = 0; w < words.size(); ++w) {
    // The loop runs on a copy of the word, dropping its lowest set bit each time, while the bits
    // of refused records are cleared in the word itself. An empty needle marked absent records
    // too, and they go here.
    for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
      const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      const Meta& meta = block.records[i];
      if (!meta.present || (meta.marks & query.hidden_marks) != 0) {
        words[w] &= ~(std::uint64_t{1} << (i % 64));
      }
    }
  }
}

void SearchIndex::accepted(const SearchQuery& query, VisibleRows& rows) const {
  std::vector<std::uint64_t> words;
  for (const Block& block : blocks_) {
    block_flags(block, query, words);
    for (std::size_t w = 0; w < words.size(); ++w) {
      // The last word of a block may be partly used: 70 records append 64 flags, then 6, and the
      // next block follows directly.
      rows.append(words[w], std::min<std::size_t>(64, block.records.size() - w * 64));
    }
  }
}

}  // namespace qor_pieces
