// Sectioned lists: the section table kept in step with the source, and the weak registry of the
// states by list node.
#include "lists/list_state.hpp"

#include <unordered_map>

#include "qor/thread_slot.hpp"

namespace qor_core {
namespace {

struct ListStateRegistry {
  // Weak pointers, so being listed here does not keep a state alive once its list has let go of
  // it.
  std::unordered_map<NodeId, std::weak_ptr<ListState>, NodeIdHash> states;
};
thread_local constinit qor::ThreadSlot<ListStateRegistry> list_states{"list states"};

}  // namespace

ListState::ListState(NodeId, SharedListSource source) : source_(std::move(source)) {}

std::shared_ptr<ListState> ListState::create(NodeId node, SharedListSource source) {
  auto state = std::make_shared<ListState>(node, std::move(source));
  auto& states = list_states.get().states;
  // Entries of states that are gone are swept whenever a new one is created, which keeps the map
  // from growing with every list ever made. A second state for the same node replaces the first.
  std::erase_if(states, [](const auto& entry) { return entry.second.expired(); });
  states[node] = state;
  return state;
}

void ListState::refresh() {
  const std::size_t rows = source_->row_count ? (*source_->row_count)() : 0;
  // Only a changed row count is noticed here. A change that keeps the count, such as a move, has
  // to be announced by marking the state dirty or through rows_changed.
  if (!dirty_ && rows == cached_rows_) return;
  if (!source_->sections) {
    table_.assign(0, SectionTable::KeyOf{});
    cached_rows_ = 0;
    dirty_ = false;
    return;
  }
  // Ready-made runs are preferred; without usable ones the table is built from the key of each
  // row.
  if (!assign_runs(rows)) table_.assign(rows, *source_->sections->key);
  cached_rows_ = rows;
  dirty_ = false;
}

bool ListState::assign_runs(std::size_t rows) {
  const std::optional<qor::SharedFn<SharedSectionRuns()>>& read = source_->sections->runs;
  if (!read) return false;
  SharedSectionRuns runs = (**read)();
  // Runs that miss or overshoot the rows would put headers at wrong places.
  if (!runs || runs->rows() != rows) return false;
  table_.assign_runs(std::move(runs));
  return true;
}

void ListState::rows_changed(std::size_t at, std::size_t removed, std::size_t added) {
  // A dirty state is read in full at its next use anyway.
  if (dirty_ || !source_->sections) return;
  const std::size_t rows = source_->row_count ? (*source_->row_count)() : 0;
  // The order of the tests keeps the unsigned subtractions from wrapping. With 10 rows cached,
  // replacing 2 at row 4 by 5 requires the source to hold 13 now; any other count means changes
  // were missed, and the table is read in full at its next use.
  if (at > cached_rows_ || removed > cached_rows_ - at || rows != cached_rows_ - removed + added) {
    dirty_ = true;
    return;
  }
  table_.replace(at, removed, added, *source_->sections->key);
  cached_rows_ = rows;
}

// Like the other queries, this refreshes first, so the answer matches the source's current row
// count; headers are included.
std::size_t ListState::entry_count() {
  refresh();
  return table_.entry_count();
}

std::vector<VisibleEntry> ListState::entries() {
  refresh();
  return table_.all_entries();
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> ListState::headers() {
  refresh();
  return table_.all_headers();
}

std::optional<VisibleEntry> ListState::entry_at(std::uint64_t position) {
  refresh();
  return table_.entry_at(position);
}

std::optional<std::uint64_t> ListState::header_key_at(std::uint64_t position) {
  refresh();
  return table_.header_key_at(position);
}

std::optional<std::size_t> ListState::row_at(std::uint64_t position) {
  const std::optional<VisibleEntry> entry = entry_at(position);
  if (!entry || entry->header) return std::nullopt;
  return entry->value;
}

// Reads the table directly, so it has to refresh first, as section_range below does too.
std::optional<std::uint64_t> list_visible_index_of_row(ListState& state, std::size_t row) {
  state.refresh();
  return state.table_.visible_of_row(row);
}

std::optional<SectionRange> section_range(ListState& state, std::uint64_t position) {
  state.refresh();
  return state.table_.range_at(position);
}

std::shared_ptr<ListState> list_state_of(NodeId node) {
  auto& states = list_states.get().states;
  auto found = states.find(node);
  if (found == states.end()) return nullptr;
  // Gives null for a state that has already been destroyed; otherwise the caller shares ownership
  // while using it.
  return found->second.lock();
}

}  // namespace qor_core
