#pragma once
// One-pass turns of one sequence into another that lists and their neighbours need: positions
// the native list reports into keys, keys into positions, sections into flags, row actions into
// what the native side is shown, option tables into picker options. Each keeps the input order,
// neither sorts nor de-duplicates, and keeps no state.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor/hash.hpp"
#include "qor/panic.hpp"
#include "qor_core/lists.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_pieces/structure/list_options.hpp"
#include "qor_pieces/structure/tree_rows.hpp"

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

// The key texts of the row keys `excluded` answers no for; keys not in the tree are skipped.
template <class Rows, class Excluded>
std::vector<std::string> key_texts_for_keys_except(const Rows& rows, Excluded&& excluded,
                                                   std::span<const std::uint64_t> keys) {
  std::vector<std::string> texts;
  for (std::uint64_t key : keys) {
    if (excluded(key)) continue;
    if (std::optional<std::string> text = rows.key_text(key)) texts.push_back(std::move(*text));
  }
  return texts;
}
template <class Rows>
std::vector<std::string> key_texts_for_keys(const Rows& rows, std::span<const std::uint64_t> keys) {
  return key_texts_for_keys_except(
      rows, [](std::uint64_t) { return false; }, keys);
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

// The application's key text of each section.
template <class Section, class SectionKey>
std::vector<std::string> section_keys(std::span<const Section> sections, SectionKey&& section_key) {
  std::vector<std::string> keys;
  keys.reserve(sections.size());
  for (const Section& s : sections) keys.push_back(section_key(s));
  return keys;
}

// For each key text, the position of the first row whose key text equals it byte for byte; keys
// no row carries are skipped. The row list is borrowed once per key.
template <class Row, class RowKeyText>
std::vector<std::uint64_t> positions_of_keys(std::span<const std::string> keys,
                                             const qor::BorrowCell<std::vector<Row>>& rows,
                                             RowKeyText&& row_key_text) {
  std::vector<std::uint64_t> positions;
  for (const std::string& key : keys) {
    auto borrowed = rows.borrow();
    for (std::size_t i = 0; i < borrowed->size(); ++i) {
      if (row_key_text((*borrowed)[i]) == key) {
        positions.push_back(i);
        break;
      }
    }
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

// A picker's options from a fixed table of (value, text): the value as it is, the text as a label
// that re-reads it when the language changes.
template <class Value>
std::vector<std::pair<Value, qor_localization_ui::LabelSource>> picker_options(
    std::span<const std::pair<Value, qor_localization_ui::LocalizedText>> table) {
  std::vector<std::pair<Value, qor_localization_ui::LabelSource>> options;
  options.reserve(table.size());
  for (const auto& [value, text] : table) {
    options.emplace_back(value, qor_localization_ui::label_from_text(text));
  }
  return options;
}

// The ids of the records that are greater than 0, as signed numbers (an unsigned id above the
// largest signed one is not positive).
template <class Record, class IdOf>
std::vector<std::int64_t> positive_ids(std::span<const Record> records, IdOf&& id_of) {
  std::vector<std::int64_t> ids;
  for (const Record& record : records) {
    const auto id = static_cast<std::int64_t>(id_of(record));
    if (id > 0) ids.push_back(id);
  }
  return ids;
}

// What the native side is shown of row actions: each label's current text, no handler.
std::vector<qor_core::SwipeAction> resolve_row_actions(const std::vector<RowAction>& actions);

}  // namespace qor_pieces
