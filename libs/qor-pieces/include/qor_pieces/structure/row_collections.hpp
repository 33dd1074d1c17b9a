#pragma once
// One-pass turns of one sequence into another that lists and their neighbours need: positions
// the native list reports into keys, keys into positions, sections into flags, row actions into
// what the native side is shown. Each keeps the input order and keeps no state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor/panic.hpp"
#include "qor_core/lists.hpp"
#include "qor_pieces/structure/list_options.hpp"

namespace qor_pieces {

// The keys of the rows at `positions` (a `KeyedRows`' keys, a `StoreRows`' `RecordRef`s);
// positions past the end are skipped.
template <class Rows>
std::vector<typename Rows::Key> keys_at_positions(const Rows& rows,
                                                  std::span<const std::uint64_t> positions) {
  std::vector<typename Rows::Key> keys;
  for (std::uint64_t position : positions) {
    if (std::optional<typename Rows::Key> key = rows.key_of(position)) {
      keys.push_back(std::move(*key));
    }
  }
  return keys;
}
template <class Rows>
auto record_refs_at_positions(const Rows& rows, std::span<const std::uint64_t> positions) {
  return keys_at_positions(rows, positions);
}

// The positions of the keys in `set` that `excluded` answers no for.
template <class Excluded>
std::vector<std::uint64_t> positions_in_set(std::span<const std::uint64_t> keys,
                                            const std::unordered_set<std::uint64_t>& set,
                                            Excluded&& excluded) {
  std::vector<std::uint64_t> positions;
  if (set.empty()) return positions;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (set.contains(keys[i]) && !excluded(keys[i])) positions.push_back(i);
  }
  return positions;
}

// Every position of [first, end) but `excluded`.
std::vector<std::uint64_t> positions_except(std::uint64_t first, std::uint64_t end,
                                            std::uint64_t excluded);

// The positions of [first, end) that `changed` answers yes for.
template <class Changed>
std::vector<std::uint64_t> changed_positions(std::uint64_t first, std::uint64_t end,
                                             Changed&& changed) {
  std::vector<std::uint64_t> positions;
  for (std::uint64_t p = first; p < end; ++p) {
    if (changed(p)) positions.push_back(p);
  }
  return positions;
}

// Per section: the classifier answers other than 0 (a section), or exactly 2 (a header).
template <class Section, class Classify>
std::vector<bool> section_flags(std::span<const Section> sections, Classify&& classify) {
  std::vector<bool> flags;
  flags.reserve(sections.size());
  for (const Section& s : sections) flags.push_back(classify(s) != 0);
  return flags;
}
template <class Section, class Classify>
std::vector<bool> header_flags(std::span<const Section> sections, Classify&& classify) {
  std::vector<bool> flags;
  flags.reserve(sections.size());
  for (const Section& s : sections) flags.push_back(classify(s) == 2);
  return flags;
}

// Takes the entries at `positions` out of their slots, in that order. A position past the end
// or a slot taken twice is a programming error.
template <class T>
std::vector<T> take_by_positions(std::vector<std::optional<T>>& entries,
                                 std::span<const std::uint64_t> positions) {
  std::vector<T> taken;
  taken.reserve(positions.size());
  for (std::uint64_t p : positions) {
    if (p >= entries.size() || !entries[p]) {
      qor::panic("take_by_positions: no entry at position {}", p);
    }
    taken.push_back(std::move(*entries[p]));
    entries[p].reset();
  }
  return taken;
}

// What the native side is shown of row actions: each label's current text, no handler.
std::vector<qor_core::SwipeAction> resolve_row_actions(const std::vector<RowAction>& actions);

}  // namespace qor_pieces
