#pragma once
// The mapping of a sectioned list between visible positions (rows plus section headers) and row
// indices: rebuilt lazily from its source, or mended where the rows changed, and the per-thread
// registry of these states.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "lists/section_table.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/node_id.hpp"

namespace qor_core {

class ListState {
 public:
  // A dirty state, registered for `node`.
  static std::shared_ptr<ListState> create(NodeId node, SharedListSource source);
  ListState(NodeId node, SharedListSource source);

  // Rebuilds the table when the row count changed or the state is dirty.
  void refresh();
  void mark_dirty() noexcept { dirty_ = true; }
  // Rows [at, at + removed) of the source were replaced by `added` rows: only the added rows'
  // keys are read. A change that does not match the source's row count leaves the state dirty.
  void rows_changed(std::size_t at, std::size_t removed, std::size_t added);

  // Each reader refreshes first.
  std::size_t entry_count();
  // Every entry and every (position, header key): read-backs that copy the whole table.
  std::vector<VisibleEntry> entries();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> headers();
  std::optional<VisibleEntry> entry_at(std::uint64_t position);
  std::optional<std::uint64_t> header_key_at(std::uint64_t position);
  // The row index shown at `position`; none for a header or past the end.
  std::optional<std::size_t> row_at(std::uint64_t position);

  const SharedListSource& source() const noexcept { return source_; }

 private:
  friend std::optional<std::uint64_t> list_visible_index_of_row(ListState&, std::size_t);
  friend std::optional<SectionRange> section_range(ListState&, std::uint64_t);

  // The table from the source's runs; false when it has none or they miss the row count.
  bool assign_runs(std::size_t rows);

  SharedListSource source_;
  SectionTable table_;
  std::size_t cached_rows_ = 0;
  bool dirty_ = true;
};

std::optional<std::uint64_t> list_visible_index_of_row(ListState& state, std::size_t row);
// None for a header, a position past the end or before the first header.
std::optional<SectionRange> section_range(ListState& state, std::uint64_t position);

// The live state registered for `node`, if any.
std::shared_ptr<ListState> list_state_of(NodeId node);

}  // namespace qor_core
