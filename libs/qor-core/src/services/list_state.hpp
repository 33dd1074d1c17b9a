#pragma once
// The mapping of a sectioned list between visible positions (rows plus section headers) and row
// indices, rebuilt lazily from its source, and the per-thread registry of these states.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "qor_core/lists.hpp"
#include "qor_core/node_id.hpp"

namespace qor_core {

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

class ListState {
 public:
  // A dirty state, registered for `node`.
  static std::shared_ptr<ListState> create(NodeId node, SharedListSource source);
  ListState(NodeId node, SharedListSource source);

  // Rebuilds the lists when the row count changed or the state is dirty.
  void refresh();
  void mark_dirty() noexcept { dirty_ = true; }

  // Each reader refreshes first.
  const std::vector<VisibleEntry>& entries();
  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& headers();
  std::optional<VisibleEntry> entry_at(std::uint64_t position);
  std::optional<std::uint64_t> header_key_at(std::uint64_t position);
  // The row index shown at `position`; none for a header or past the end.
  std::optional<std::size_t> row_at(std::uint64_t position);

  const SharedListSource& source() const noexcept { return source_; }

 private:
  friend std::optional<std::uint64_t> list_visible_index_of_row(ListState&, std::size_t);
  SharedListSource source_;
  std::vector<VisibleEntry> entries_;
  std::vector<std::uint64_t> row_to_visible_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> headers_;  // (position, key)
  std::size_t cached_rows_ = 0;
  bool dirty_ = true;
};

std::optional<std::uint64_t> list_visible_index_of_row(ListState& state, std::size_t row);
// None for a header, a position past the end or before the first header.
std::optional<SectionRange> section_range(ListState& state, std::uint64_t position);

// The live state registered for `node`, if any.
std::shared_ptr<ListState> list_state_of(NodeId node);

}  // namespace qor_core
