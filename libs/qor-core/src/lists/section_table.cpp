// Sections as runs in blocks: a block holds up to a few dozen runs with their row total, and the
// running sums per block are redone after each change, which costs the blocks rather than the
// rows. A source's runs join the blocks a block at a time, as far as the lookups have gone.
#include "lists/section_table.hpp"

#include <algorithm>
#include <bit>

#include "qor/panic.hpp"

namespace qor_core {
namespace {

// Runs per block after a change; a change redistributes the runs of the blocks it touched.
constexpr std::size_t kBlockRuns = 64;
// Up to this rank an occurrence is counted by walking the runs before, without the key index.
constexpr std::uint64_t kWalkedRuns = 256;

}  // namespace

std::uint64_t section_header_key(std::uint64_t section, std::uint64_t occurrence) noexcept {
  return std::rotl(section ^ (occurrence * 0x9E3779B97F4A7C15ULL), 29) ^ 0xD1B54A32D192ED03ULL;
}

void SectionTable::clear() {
  runs_.clear();
  places_.clear();
  free_runs_.clear();
  blocks_.clear();
  free_blocks_.clear();
  order_.clear();
  position_of_block_.clear();
  rows_before_.clear();
  runs_before_.clear();
  by_key_.clear();
  keys_indexed_ = false;
  pending_.reset();
  next_ = 0;
  pending_rows_ = 0;
  rows_ = 0;
  runs_count_ = 0;
}

SectionTable::RunId SectionTable::new_run(Run run) {
  if (!free_runs_.empty()) {
    const RunId id = free_runs_.back();
    free_runs_.pop_back();
    runs_[id] = run;
    return id;
  }
  runs_.push_back(run);
  places_.emplace_back();
  return static_cast<RunId>(runs_.size() - 1);
}

SectionTable::BlockId SectionTable::new_block() {
  if (!free_blocks_.empty()) {
    const BlockId id = free_blocks_.back();
    free_blocks_.pop_back();
    blocks_[id] = Block{};
    return id;
  }
  blocks_.emplace_back();
  position_of_block_.push_back(0);
  return static_cast<BlockId>(blocks_.size() - 1);
}

void SectionTable::append_run(std::uint64_t key, std::uint64_t rows) {
  if (rows == 0) return;
  if (runs_count_ > 0) {
    Block& last = blocks_[order_.back()];
    Run& run = runs_[last.runs.back()];
    if (run.key == key) {
      run.rows += rows;
      last.sizes.back() += rows;
      last.rows += rows;
      return;
    }
  }
  if (order_.empty() || blocks_[order_.back()].runs.size() == kBlockRuns) {
    order_.push_back(new_block());
  }
  const BlockId block = order_.back();
  const RunId run = new_run(Run{key, rows});
  places_[run] = Place{block, static_cast<std::uint32_t>(blocks_[block].runs.size())};
  blocks_[block].runs.push_back(run);
  blocks_[block].sizes.push_back(rows);
  blocks_[block].rows += rows;
  ++runs_count_;
  // Taken in after every run in the blocks, so last among its key's runs.
  if (keys_indexed_) by_key_[key].push_back(run);
}

template <class Enough>
void SectionTable::take_runs(Enough enough) {
  if (!pending_ || enough()) return;
  // The last block may take more runs, so its sums are redone too.
  const std::size_t from = order_.empty() ? 0 : order_.size() - 1;
  const SectionRuns& runs = *pending_;
  // A whole block at a time, so that reading on does not redo the sums at every run.
  while (next_ < runs.size() && (!enough() || blocks_[order_.back()].runs.size() < kBlockRuns)) {
    const SectionRun run = runs[next_++];
    pending_rows_ -= run.rows;
    append_run(run.key, run.rows);
  }
  if (next_ == runs.size()) pending_.reset();
  renumber(from);
}

void SectionTable::take_all() {
  take_runs([] { return false; });
}

void SectionTable::assign(std::size_t rows, const KeyOf& key_of) {
  clear();
  rows_ = rows;
  // Rows are gathered into runs here so that a run costs one append whatever its length.
  std::uint64_t key = 0;
  std::uint64_t count = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::uint64_t next = key_of(row).value_or(0);
    if (count > 0 && next != key) {
      append_run(key, count);
      count = 0;
    }
    key = next;
    ++count;
  }
  append_run(key, count);
  renumber();
}

void SectionTable::assign_runs(SharedSectionRuns runs) {
  clear();
  if (!runs || runs->size() == 0) return;
  rows_ = runs->rows();
  pending_rows_ = rows_;
  pending_ = std::move(runs);
}

void SectionTable::renumber(std::size_t from) {
  rows_before_.resize(order_.size());
  runs_before_.resize(order_.size());
  std::uint64_t rows = 0;
  std::uint64_t runs = 0;
  if (from > 0 && from <= order_.size()) {
    rows = rows_before_[from - 1] + blocks_[order_[from - 1]].rows;
    runs = runs_before_[from - 1] + blocks_[order_[from - 1]].runs.size();
  } else {
    from = 0;
  }
  for (std::size_t p = from; p < order_.size(); ++p) {
    const Block& block = blocks_[order_[p]];
    position_of_block_[order_[p]] = static_cast<std::uint32_t>(p);
    rows_before_[p] = rows;
    runs_before_[p] = runs;
    rows += block.rows;
    runs += block.runs.size();
  }
}

std::uint64_t SectionTable::rank(RunId id) const {
  const Place place = places_[id];
  return runs_before_[position_of_block_[place.block]] + place.slot;
}

void SectionTable::index_keys() const {
  if (keys_indexed_) return;
  for (const BlockId block : order_) {
    for (const RunId id : blocks_[block].runs) by_key_[runs_[id].key].push_back(id);
  }
  keys_indexed_ = true;
}

std::uint64_t SectionTable::occurrence(RunId id) const {
  if (!keys_indexed_) {
    const Place place = places_[id];
    const std::size_t position = position_of_block_[place.block];
    if (runs_before_[position] + place.slot < kWalkedRuns) {
      const std::uint64_t key = runs_[id].key;
      std::uint64_t seen = 0;
      for (std::size_t p = 0; p <= position; ++p) {
        const std::vector<RunId>& runs = blocks_[order_[p]].runs;
        const std::size_t end = p == position ? place.slot : runs.size();
        for (std::size_t i = 0; i < end; ++i) seen += runs_[runs[i]].key == key ? 1 : 0;
      }
      return seen;
    }
    index_keys();
  }
  const std::vector<RunId>& same = by_key_.at(runs_[id].key);
  if (same.size() == 1) return 0;
  const std::uint64_t r = rank(id);
  const auto at = std::lower_bound(same.begin(), same.end(), r,
                                   [&](RunId other, std::uint64_t v) { return rank(other) < v; });
  return static_cast<std::uint64_t>(at - same.begin());
}

void SectionTable::unlist(RunId id) {
  if (!keys_indexed_) return;
  auto found = by_key_.find(runs_[id].key);
  if (found == by_key_.end()) qor::panic("a list section is missing from its key's runs");
  std::vector<RunId>& same = found->second;
  const std::uint64_t r = rank(id);
  auto at = std::lower_bound(same.begin(), same.end(), r,
                             [&](RunId other, std::uint64_t v) { return rank(other) < v; });
  if (at == same.end() || *at != id) qor::panic("a list section is missing from its key's runs");
  same.erase(at);
  if (same.empty()) by_key_.erase(found);
}

void SectionTable::list(RunId id) {
  if (!keys_indexed_) return;
  std::vector<RunId>& same = by_key_[runs_[id].key];
  const std::uint64_t r = rank(id);
  auto at = std::lower_bound(same.begin(), same.end(), r,
                             [&](RunId other, std::uint64_t v) { return rank(other) < v; });
  same.insert(at, id);
}

std::optional<SectionTable::Found> SectionTable::find_row(std::uint64_t row) {
  if (row >= rows_) return std::nullopt;
  take_runs([&] { return taken_rows() > row; });
  const auto after = std::upper_bound(rows_before_.begin(), rows_before_.end(), row);
  const auto p = static_cast<std::size_t>(after - rows_before_.begin()) - 1;
  Found found{p, 0, rows_before_[p], runs_before_[p]};
  const Block& block = blocks_[order_[p]];
  for (std::size_t slot = 0; slot < block.sizes.size(); ++slot) {
    if (row < found.rows_before + block.sizes[slot]) {
      found.run = block.runs[slot];
      return found;
    }
    found.rows_before += block.sizes[slot];
    ++found.runs_before;
  }
  qor::panic("a list's section sums miss a row");
}

std::optional<SectionTable::Found> SectionTable::find_visible(std::uint64_t position) {
  if (position >= entry_count()) return std::nullopt;
  take_runs([&] { return taken_entries() > position; });
  // The last block whose entries start at or before `position`.
  std::size_t low = 0;
  std::size_t high = order_.size();
  while (high - low > 1) {
    const std::size_t mid = low + (high - low) / 2;
    if (rows_before_[mid] + runs_before_[mid] <= position) {
      low = mid;
    } else {
      high = mid;
    }
  }
  Found found{low, 0, rows_before_[low], runs_before_[low]};
  const Block& block = blocks_[order_[low]];
  // Each run stands for its header and its rows.
  std::uint64_t start = found.rows_before + found.runs_before;
  for (std::size_t slot = 0; slot < block.sizes.size(); ++slot) {
    if (position <= start + block.sizes[slot]) {
      found.run = block.runs[slot];
      return found;
    }
    start += block.sizes[slot] + 1;
    found.rows_before += block.sizes[slot];
    ++found.runs_before;
  }
  qor::panic("a list's section sums miss a position");
}

void SectionTable::replace(std::size_t at, std::size_t removed, std::size_t added,
                           const KeyOf& key_of) {
  if (at > rows_ || removed > rows_ - at) qor::panic("a list change lies outside its rows");
  // A change that reaches the last row replaces the runs to the end.
  if (at + removed == rows_) take_all();
  std::vector<Run> fresh;
  auto push = [&](std::uint64_t key, std::uint64_t rows) {
    if (rows == 0) return;
    if (!fresh.empty() && fresh.back().key == key) {
      fresh.back().rows += rows;
    } else {
      fresh.push_back(Run{key, rows});
    }
  };
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  // The runs from the one holding the row before the change to the one holding the row after it
  // are replaced: the rows they keep on either side, then the added rows.
  const std::optional<Found> left = find_row(at > 0 ? at - 1 : 0);
  if (left) {
    first = left->runs_before;
    if (at > 0) push(runs_[left->run].key, at - left->rows_before);
  }
  for (std::size_t i = 0; i < added; ++i) push(key_of(at + i).value_or(0), 1);
  if (const std::optional<Found> right = find_row(at + removed)) {
    const Run& run = runs_[right->run];
    push(run.key, right->rows_before + run.rows - (at + removed));
    count = right->runs_before - first + 1;
  } else {
    count = runs_count_ - first;
  }
  rows_ = rows_ - removed + added;
  splice(first, count, fresh);
}

void SectionTable::splice(std::uint64_t first, std::uint64_t count, const std::vector<Run>& fresh) {
  // The ranks still stand while the old runs leave their keys' lists.
  std::size_t begin = 0;  // first block touched, by place in the order
  std::size_t end = 0;    // one past the last
  std::uint64_t slot = 0;
  if (!order_.empty()) {
    const auto after = std::upper_bound(runs_before_.begin(), runs_before_.end(), first);
    begin = static_cast<std::size_t>(after - runs_before_.begin()) - 1;
    slot = first - runs_before_[begin];
    // Appending after the last run lands in the last block.
    if (slot > blocks_[order_[begin]].runs.size()) qor::panic("a list change lies past its runs");
    end = begin + 1;
    while (end < order_.size() && runs_before_[end] < first + count) ++end;
  }
  // The runs of the touched blocks, with the replaced ones swapped for the fresh ones; a small
  // result takes in the next block, so blocks do not dwindle to single runs.
  std::vector<RunId> merged;
  for (std::size_t p = begin; p < end; ++p) {
    for (const RunId id : blocks_[order_[p]].runs) merged.push_back(id);
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const RunId gone = merged[slot + i];
    unlist(gone);
    free_runs_.push_back(gone);
  }
  std::vector<RunId> made;
  made.reserve(fresh.size());
  for (const Run& run : fresh) made.push_back(new_run(run));
  merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(slot),
               merged.begin() + static_cast<std::ptrdiff_t>(slot + count));
  merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(slot), made.begin(), made.end());
  runs_count_ = runs_count_ - count + fresh.size();
  if (merged.size() < kBlockRuns / 2 && end < order_.size()) {
    for (const RunId id : blocks_[order_[end]].runs) merged.push_back(id);
    ++end;
  }
  // The touched blocks give way to evenly filled new ones.
  for (std::size_t p = begin; p < end; ++p) free_blocks_.push_back(order_[p]);
  const std::size_t pieces = (merged.size() + kBlockRuns - 1) / kBlockRuns;
  std::vector<BlockId> replacement;
  replacement.reserve(pieces);
  std::size_t next = 0;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    const std::size_t take = (merged.size() - next) / (pieces - piece);
    const BlockId id = new_block();
    Block& block = blocks_[id];
    for (std::size_t i = 0; i < take; ++i) {
      const RunId run = merged[next + i];
      places_[run] = Place{id, static_cast<std::uint32_t>(i)};
      block.runs.push_back(run);
      block.sizes.push_back(runs_[run].rows);
      block.rows += runs_[run].rows;
    }
    next += take;
    replacement.push_back(id);
  }
  order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(begin),
               order_.begin() + static_cast<std::ptrdiff_t>(end));
  order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(begin), replacement.begin(),
                replacement.end());
  renumber();
  for (const RunId id : made) list(id);
}

std::optional<VisibleEntry> SectionTable::entry_at(std::uint64_t position) {
  const std::optional<Found> found = find_visible(position);
  if (!found) return std::nullopt;
  const std::uint64_t header = found->rows_before + found->runs_before;
  if (position == header) return VisibleEntry{true, found->rows_before};
  return VisibleEntry{false, found->rows_before + (position - header - 1)};
}

std::optional<std::uint64_t> SectionTable::header_key_at(std::uint64_t position) {
  const std::optional<Found> found = find_visible(position);
  if (!found || position != found->rows_before + found->runs_before) return std::nullopt;
  return section_header_key(runs_[found->run].key, occurrence(found->run));
}

std::optional<std::uint64_t> SectionTable::visible_of_row(std::size_t row) {
  const std::optional<Found> found = find_row(row);
  if (!found) return std::nullopt;
  return row + found->runs_before + 1;
}

std::optional<SectionRange> SectionTable::range_at(std::uint64_t position) {
  const std::optional<Found> found = find_visible(position);
  if (!found) return std::nullopt;
  const std::uint64_t header = found->rows_before + found->runs_before;
  if (position == header) return std::nullopt;
  return SectionRange{header + 1, header + runs_[found->run].rows, found->runs_before + 1};
}

std::vector<VisibleEntry> SectionTable::all_entries() {
  take_all();
  std::vector<VisibleEntry> entries;
  entries.reserve(entry_count());
  std::size_t row = 0;
  for (const BlockId block : order_) {
    for (const RunId id : blocks_[block].runs) {
      entries.push_back({true, row});
      for (std::uint64_t i = 0; i < runs_[id].rows; ++i) entries.push_back({false, row++});
    }
  }
  return entries;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> SectionTable::all_headers() {
  take_all();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> headers;
  headers.reserve(runs_count_);
  std::uint64_t position = 0;
  for (const BlockId block : order_) {
    for (const RunId id : blocks_[block].runs) {
      headers.emplace_back(position, section_header_key(runs_[id].key, occurrence(id)));
      position += runs_[id].rows + 1;
    }
  }
  return headers;
}

}  // namespace qor_core
