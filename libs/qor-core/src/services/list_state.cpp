// Sectioned lists: visible entries, header keys and section ranges, and the weak registry of
// the states by list node.
#include "services/list_state.hpp"

#include <algorithm>
#include <bit>
#include <unordered_map>

#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"

namespace qor_core {
namespace {

// Translates between the positions a sectioned list shows and the row indices of its source.
// ListState::refresh walks the rows once and fills three tables that must agree: the visible
// entries, each row's position and the headers in ascending position. Readers refresh first, so a
// changed row count is noticed by itself, while a change that keeps the count needs mark_dirty.
// The registry is per thread and holds weak pointers, so it finds a node's state without keeping
// it alive.
struct ListStateRegistry {
  std::unordered_map<NodeId, std::weak_ptr<ListState>, NodeIdHash> states;
};
thread_local constinit qor::ThreadSlot<ListStateRegistry> list_states{"list states"};

}  // namespace

std::uint64_t section_header_key(std::uint64_t section, std::uint64_t occurrence) noexcept {
  // For one section, different occurrences never share a key: the multiplier is odd and the
  // rotation and xors are reversible. Different pairs of section and occurrence could still
  // collide.
  return std::rotl(section ^ (occurrence * 0x9E3779B97F4A7C15ULL), 29) ^ 0xD1B54A32D192ED03ULL;
}

ListState::ListState(NodeId, SharedListSource source) : source_(std::move(source)) {}

std::shared_ptr<ListState> ListState::create(NodeId node, SharedListSource source) {
  auto state = std::make_shared<ListState>(node, std::move(source));
  auto& states = list_states.get().states;
  // Dead entries are swept at each creation, so the registry does not grow with lists that are
  // gone.
  std::erase_if(states, [](const auto& entry) { return entry.second.expired(); });
  states[node] = state;
  return state;
}

void ListState::refresh() {
  const std::size_t rows = source_->row_count ? (*source_->row_count)() : 0;
  if (!dirty_ && rows == cached_rows_) return;
  entries_.clear();
  row_to_visible_.clear();
  headers_.clear();
  // A source without sections leaves all tables empty, so position lookups answer none.
  if (!source_->sections) {
    cached_rows_ = 0;
    dirty_ = false;
    return;
  }
  const auto& key_of = *source_->sections->key;
  entries_.reserve(rows);
  row_to_visible_.reserve(rows);
  std::unordered_map<std::uint64_t, std::uint64_t> occurrences;
  std::optional<std::uint64_t> previous;
  for (std::size_t row = 0; row < rows; ++row) {
    // A row without a key counts as key 0 and joins a neighbouring section that has that key.
    const std::uint64_t key = key_of(row).value_or(0);
    // Keys 5, 5, 7, 5 open headers at positions 0, 3 and 5 and put the rows at 1, 2, 4 and 6. The
    // last header is occurrence 1 of key 5, so its key differs from the first one's.
    if (row == 0 || key != previous) {
      std::uint64_t& seen = occurrences[key];
      headers_.emplace_back(entries_.size(), section_header_key(key, seen));
      entries_.push_back({true, row});
      ++seen;
    }
    previous = key;
    row_to_visible_.push_back(entries_.size());
    entries_.push_back({false, row});
  }
  cached_rows_ = rows;
  dirty_ = false;
}

// The reference shows new contents after the next rebuild, so iterators into it must not be kept
// across one.
const std::vector<VisibleEntry>& ListState::entries() {
  refresh();
  return entries_;
}

const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ListState::headers() {
  refresh();
  return headers_;
}

std::optional<VisibleEntry> ListState::entry_at(std::uint64_t position) {
  refresh();
  if (position >= entries_.size()) return std::nullopt;
  return entries_[position];
}

std::optional<std::uint64_t> ListState::header_key_at(std::uint64_t position) {
  refresh();
  // Binary search works because headers are appended as positions grow.
  auto at = std::lower_bound(headers_.begin(), headers_.end(), position,
                             [](const auto& header, std::uint64_t v) { return header.first < v; });
  if (at == headers_.end() || at->first != position) return std::nullopt;
  return at->second;
}

std::optional<std::size_t> ListState::row_at(std::uint64_t position) {
  const std::optional<VisibleEntry> entry = entry_at(position);
  if (!entry || entry->header) return std::nullopt;
  return entry->value;
}

std::optional<std::uint64_t> list_visible_index_of_row(ListState& state, std::size_t row) {
  state.refresh();
  if (row >= state.row_to_visible_.size()) return std::nullopt;
  return state.row_to_visible_[row];
}

std::optional<SectionRange> section_range(ListState& state, std::uint64_t position) {
  const std::optional<VisibleEntry> entry = state.entry_at(position);
  if (!entry || entry->header) return std::nullopt;
  const auto& headers = state.headers();
  // Finds the first header past the position; the one before it opens the section. With headers at
  // 0, 3 and 5, position 2 gives h = 1 and the range 1 to 2. In the last section the range ends at
  // the last entry.
  const auto after =
      std::upper_bound(headers.begin(), headers.end(), position,
                       [](std::uint64_t v, const auto& header) { return v < header.first; });
  const auto h = static_cast<std::uint64_t>(after - headers.begin());
  if (h == 0) return std::nullopt;
  SectionRange range{headers[h - 1].first + 1, 0, h};
  range.last = after == headers.end() ? state.entries().size() - 1 : after->first - 1;
  if (range.last < range.first) qor::panic("a list section ends before it starts");
  return range;
}

std::shared_ptr<ListState> list_state_of(NodeId node) {
  auto& states = list_states.get().states;
  auto found = states.find(node);
  if (found == states.end()) return nullptr;
  // Null as well when the entry remains but its state has been destroyed.
  return found->second.lock();
}

}  // namespace qor_core
