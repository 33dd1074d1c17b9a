#pragma once
// The sections of a list as runs of rows that share a key, kept in blocks with running sums so
// that a change to a few rows touches one block and the sums instead of every row, and a lookup
// by row or by visible position (rows plus one header per run) costs the same at any length.
// Runs a source hands over are taken into the blocks only as lookups reach them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor_core/lists.hpp"

namespace qor_core {

// What a visible position holds: a header (value: its section's first row) or a row.
struct VisibleEntry {
  bool header = false;
  std::size_t value = 0;  // a row's index; a header's first row
  friend bool operator==(const VisibleEntry&, const VisibleEntry&) = default;
};

struct SectionRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t headers = 0;  // headers up to and including this section's
  friend bool operator==(const SectionRange&, const SectionRange&) = default;
};

// The key of the `occurrence`-th section opened with `section`.
std::uint64_t section_header_key(std::uint64_t section, std::uint64_t occurrence) noexcept;

class SectionTable {
 public:
  // A row's section key, as a list source gives it (none reads as 0).
  using KeyOf = std::function<std::optional<std::uint64_t>(std::size_t)>;

  // Reads the keys of rows 0..rows-1.
  void assign(std::size_t rows, const KeyOf& key_of);
  // Keeps the source's runs and takes them in from the front as lookups reach them, so a list
  // bound at its top reads the first runs only. None reads as no rows.
  void assign_runs(SharedSectionRuns runs);
  // Rows [at, at + removed) were replaced by `added` rows; `key_of` reads the rows as they are
  // now, and only the added rows are read. The rows around keep the keys they had.
  void replace(std::size_t at, std::size_t removed, std::size_t added, const KeyOf& key_of);

  std::size_t rows() const noexcept { return rows_; }
  std::size_t sections() const noexcept {
    return runs_count_ + (pending_ ? pending_->size() - next_ : 0);
  }
  std::size_t entry_count() const noexcept { return rows_ + sections(); }
  // How many of the source's runs lookups have taken in since they were assigned.
  std::size_t runs_taken() const noexcept { return next_; }

  // The lookups take in the source's runs they need, hence not const.
  std::optional<VisibleEntry> entry_at(std::uint64_t position);
  // None unless a header stands at `position`.
  std::optional<std::uint64_t> header_key_at(std::uint64_t position);
  std::optional<std::uint64_t> visible_of_row(std::size_t row);
  // None for a header or a position past the end.
  std::optional<SectionRange> range_at(std::uint64_t position);

  // Every entry and every (position, header key), in order: for read-backs, not for hot paths.
  std::vector<VisibleEntry> all_entries();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> all_headers();

 private:
  using RunId = std::uint32_t;
  using BlockId = std::uint32_t;
  struct Run {
    std::uint64_t key = 0;
    std::uint64_t rows = 0;
  };
  struct Place {
    BlockId block = 0;
    std::uint32_t slot = 0;
  };
  struct Block {
    std::vector<RunId> runs;
    // The rows of each run, side by side so that a lookup scans them without leaving the block.
    std::vector<std::uint64_t> sizes;
    std::uint64_t rows = 0;
  };
  // A run found by a lookup, with what comes before it.
  struct Found {
    std::size_t position = 0;  // its block's place in the order
    RunId run = 0;
    std::uint64_t rows_before = 0;
    std::uint64_t runs_before = 0;
  };

  void clear();
  // Appends `rows` rows of `key` after the runs in the blocks, joining the last run when it has
  // that key; the row count already holds them.
  void append_run(std::uint64_t key, std::uint64_t rows);
  // Takes in the source's next runs until `enough()` holds, then to the end of the last block.
  template <class Enough>
  void take_runs(Enough enough);
  void take_all();
  std::uint64_t taken_rows() const noexcept { return rows_ - pending_rows_; }
  std::uint64_t taken_entries() const noexcept { return taken_rows() + runs_count_; }
  RunId new_run(Run run);
  BlockId new_block();
  std::uint64_t rank(RunId id) const;
  std::uint64_t occurrence(RunId id) const;
  // The runs by key are made on the first question past the first runs, then kept up.
  void index_keys() const;
  std::optional<Found> find_row(std::uint64_t row);
  std::optional<Found> find_visible(std::uint64_t position);
  // Takes runs of rank [first, first + count) out and puts `fresh` in their place.
  void splice(std::uint64_t first, std::uint64_t count, const std::vector<Run>& fresh);
  // The place of each block in the order and the sums before it, from place `from` on.
  void renumber(std::size_t from = 0);
  void unlist(RunId id);
  void list(RunId id);

  std::vector<Run> runs_;
  std::vector<Place> places_;  // by run
  std::vector<RunId> free_runs_;
  std::vector<Block> blocks_;  // by block id
  std::vector<BlockId> free_blocks_;
  std::vector<BlockId> order_;  // the blocks in list order
  std::vector<std::uint32_t> position_of_block_;
  // Per place in the order: the rows and runs of the blocks before it.
  std::vector<std::uint64_t> rows_before_;
  std::vector<std::uint64_t> runs_before_;
  // Per key: its runs in list order; a run's place among them is its occurrence. Made only when
  // needed: a bind that shows the first rows reads no more than their runs.
  mutable std::unordered_map<std::uint64_t, std::vector<RunId>> by_key_;
  mutable bool keys_indexed_ = false;
  // The source's runs not taken in yet: from `next_` on, holding the last `pending_rows_` rows.
  SharedSectionRuns pending_;
  std::size_t next_ = 0;
  std::uint64_t pending_rows_ = 0;
  std::size_t rows_ = 0;        // every row, taken in or not
  std::size_t runs_count_ = 0;  // the runs in the blocks
};

}  // namespace qor_core
