// Lists on the core's side: event translation, first-visible reporting and the scripted list
// operations automation drives.
#include "qor_core/list_operations.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <unordered_map>
#include <utility>

#include "lists/list_memory.hpp"
#include "lists/list_refresh.hpp"
#include "lists/list_state.hpp"
#include "qor/text_forms.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_lists.hpp"

namespace qor_core {
namespace {

struct ListMemory {
  // The value last reported for each list, kept so that an unchanged one is not sent again.
  std::unordered_map<NodeId, std::uint64_t, NodeIdHash> first_visible;
  // Handlers that take the place of the source's own reorder rules in script_list_reorder.
  std::unordered_map<NodeId, ReorderOverride, NodeIdHash> reorder_overrides;
};
// Each thread has its own memory, so an override set on one thread is not seen from another.
thread_local constinit qor::ThreadSlot<ListMemory> list_memory{"list memory"};

constexpr std::string_view kFirstVisibleEvent = "qor-list-first-visible";

// The tree is held only for the lookup. The shared pointer keeps the source alive afterwards, so
// callers can run its functions with the tree free.
SharedListSource source_of(NodeId node) {
  return with_tree([&](Tree& tree) { return TreeLists(tree).list_source(node); }).value_or(nullptr);
}

// A local edit shown to the native list: a plain list hears its changes, a sectioned one reloads.
void show_local_edit(NodeId node, std::initializer_list<std::array<std::size_t, 3>> changes) {
  with_tree([&](Tree& tree) {
    if (list_state_of(node)) {
      TreeLists(tree).refresh_list(node);
      return;
    }
    // Changes are applied in order, each as position, rows removed and rows added, so a later one
    // counts positions as the earlier ones left them.
    for (const auto& [at, removed, added] : changes) {
      refresh_list_rows(tree, node, at, removed, added);
    }
  });
}

}  // namespace

// Turns visible positions into row indices for the three selection and activation events of a
// sectioned list; everything else passes unchanged. No answer means the event pointed at a header
// or past the end and is to be dropped.
std::optional<TreeEvent> translate_list_event(std::uint64_t node, TreeEvent event) {
  const EventKind kind = event.kind();
  if (kind != EventKind::Selected && kind != EventKind::RowActivated &&
      kind != EventKind::RowsSelected) {
    return event;
  }
  const std::shared_ptr<ListState> state = list_state_of(NodeId::from_bits(node));
  if (!state) return event;
  if (const auto* selected = event.get_if<TreeEvent::Selected>()) {
    // The all-ones index passes as it is; looked up as a position it would count as past the end
    // and the event would be lost.
    if (selected->index == ~std::uint64_t{0}) return event;
    const std::optional<std::uint64_t> row = state->row_at(selected->index);
    if (!row) return std::nullopt;
    return TreeEvent(TreeEvent::Selected{*row});
  }
  if (const auto* activated = event.get_if<TreeEvent::RowActivated>()) {
    const std::optional<std::uint64_t> row = state->row_at(activated->index);
    if (!row) return std::nullopt;
    return TreeEvent(TreeEvent::RowActivated{*row});
  }
  // Only the multiple selection is left here. Positions that are negative as signed numbers,
  // headers and those past the end are skipped: with a header at 0, positions 0, 1 and 2 become
  // rows 0 and 1. The event is sent even if no row remains.
  const auto& positions = event.get_if<TreeEvent::RowsSelected>()->rows;
  TreeEvent::RowsSelected rows;
  for (std::uint64_t position : positions) {
    if (static_cast<std::int64_t>(position) < 0) continue;
    if (const std::optional<std::uint64_t> row = state->row_at(position)) rows.rows.push_back(*row);
  }
  return TreeEvent(std::move(rows));
}

void note_first_visible(NodeId node, ListState* state, std::uint64_t position) {
  std::uint64_t value = position;
  // In a sectioned list the entry's value is reported instead of the position, for headers as
  // well; a position past the end reports nothing.
  if (state != nullptr) {
    const std::optional<VisibleEntry> entry = state->entry_at(position);
    if (!entry) return;
    value = entry->value;
  }
  auto& memory = list_memory.get().first_visible;
  // try_emplace inserts only for a list not seen before, so the first report always goes out and
  // later ones only when the value differs. The memory is updated before the dispatch, so a
  // handler that leads back here already meets the new value.
  auto [at, first] = memory.try_emplace(node, value);
  if (!first) {
    if (at->second == value) return;
    at->second = value;
  }
  dispatch_event(node.bits(),
                 TreeEvent(TreeEvent::Named{"", kFirstVisibleEvent, static_cast<double>(value)}));
}

void report_list_first_visible(NodeId node, std::uint64_t position) {
  const SharedListSource source = source_of(node);
  // Sources that did not ask for this report cause no event and leave the memory untouched.
  if (!source || !source->report_first_visible) return;
  note_first_visible(node, list_state_of(node).get(), position);
}

qor::Expected<std::string> script_list_swipe(NodeId node, std::size_t row, bool trailing,
                                             std::size_t action,
                                             const std::optional<std::string>& expected_name) {
  using Answer = qor::Expected<std::string>;
  const SharedListSource source = source_of(node);
  if (!source) return Answer::failure("no list at this node");
  if (!source->swipe) return Answer::failure("list has no swipe actions");
  // `row` is the source's row index, not a visible position, so headers do not count.
  if (row >= (*source->row_count)()) return Answer::failure("row index out of bounds");
  const std::vector<SwipeAction> offers = (*source->swipe->offer)(row, trailing);
  if (action >= offers.size()) return Answer::failure("no such action in this row's offer");
  const std::string& name = offers[action].name;
  // The offer is computed afresh, so an expected name guards against pressing another action that
  // now has the same index.
  if (expected_name && *expected_name != name) {
    return Answer::failure("the offer holds " + qor::debug_str(name) + ", expected " +
                           qor::debug_str(*expected_name) + " — not pressed");
  }
  (*source->swipe->perform)(row, action, trailing);
  return name;
}

std::optional<std::string> script_list_delete(NodeId node, std::size_t row) {
  const SharedListSource source = source_of(node);
  if (!source) return "no list at this node";
  if (!source->delete_rows) return "list is not deletable";
  if (row >= (*source->row_count)()) return "row index out of bounds";
  const DeleteVerdict verdict = (*source->delete_rows->guard)(row);
  if (!verdict.allowed) return "delete denied by the guard";
  // The count before deleting tells afterwards whether exactly one row went. Only then is the
  // change passed on as a removal at `row`; any other outcome refreshes the whole list.
  const std::size_t before = (*source->row_count)();
  (*source->delete_rows->deleter)(row, verdict.value);
  // The deleter leaves a row that another took the place of.
  if ((*source->row_count)() + 1 == before) {
    show_local_edit(node, {{row, 1, 0}});
  } else {
    with_tree([&](Tree& tree) { TreeLists(tree).refresh_list(node); });
  }
  return std::nullopt;
}

qor::Expected<std::size_t> script_list_reorder(NodeId node, std::size_t from, std::size_t to) {
  using Answer = qor::Expected<std::size_t>;
  auto& overrides = list_memory.get().reorder_overrides;
  if (auto rules = overrides.find(node); rules != overrides.end()) {
    // An override decides alone, before the source or the row bounds are looked at. It is copied
    // because the handler may replace or erase its own entry while it runs.
    const ReorderOverride apply = rules->second;
    return (*apply)(from, to);
  }
  const SharedListSource source = source_of(node);
  if (!source) return Answer::failure("no list at this node");
  if (!source->reorder) return Answer::failure("list is not reorderable");
  const std::size_t rows = (*source->row_count)();
  if (from >= rows || to >= rows) return Answer::failure("row index out of bounds");
  std::optional<SectionRange> range;
  std::size_t target = to;
  if (const std::shared_ptr<ListState> state = list_state_of(node)) {
    // For a sectioned list the target is clamped in visible positions and turned back into a row.
    // With two sections of three rows, moving row 4 to row 0 gives position 6 in the range 5 to 7;
    // the target's position 1 is clamped to 5, which is row 3.
    if (auto from_at = list_visible_index_of_row(*state, from))
      range = section_range(*state, *from_at);
    if (range) {
      const std::uint64_t t = list_visible_index_of_row(*state, to).value_or(range->last);
      target = std::clamp(t, range->first, range->last) - range->headers;
    }
  }
  const std::optional<std::size_t> allowed = (*source->reorder->guard)(from, target);
  if (!allowed) return Answer::failure("reorder denied by the guard");
  // The guard may answer another row than asked, so its answer is capped at the last row and then
  // checked against the section once more.
  const std::size_t result = std::min(*allowed, rows - 1);
  if (range && (range->headers + result < range->first || range->headers + result > range->last)) {
    return Answer::failure("reorder would leave the row's section");
  }
  // A move onto itself succeeds without calling the mover or touching the native list.
  if (result != from) {
    (*source->reorder->mover)(from, result);
    // `result` is the index after the removal: moving row 1 to 3 removes at 1, then inserts at 3
    // in the shortened list.
    show_local_edit(node, {{from, 1, 0}, {result, 0, 1}});
  }
  return result;
}

// An empty handler removes the override, which puts the source's own rules back in force.
void set_reorder_override(NodeId node, ReorderOverride rules) {
  auto& overrides = list_memory.get().reorder_overrides;
  if (rules) {
    overrides[node] = std::move(rules);
  } else {
    overrides.erase(node);
  }
}

ReorderOverride set_list_reorder_handler(NodeId list, ReorderOverride handler) {
  auto& overrides = list_memory.get().reorder_overrides;
  auto found = overrides.find(list);
  // The previous handler is moved out before its entry is overwritten or erased, so the caller can
  // put it back later; null means there was none.
  ReorderOverride replaced = found != overrides.end() ? std::move(found->second) : nullptr;
  set_reorder_override(list, std::move(handler));
  return replaced;
}

void bind_list_rows(NodeId node, ListSource source) {
  with_tree([&](Tree& tree) { TreeLists(tree).bind_list(node, std::move(source)); });
}

void list_refresh_rows(NodeId node) {
  with_tree([&](Tree& tree) { TreeLists(tree).refresh_list(node); });
}

void list_rows_changed(NodeId node, std::size_t at, std::size_t removed, std::size_t added) {
  with_tree([&](Tree& tree) { refresh_list_rows(tree, node, at, removed, added); });
}

void list_apply_index(NodeId node, std::uint64_t row) {
  with_tree([&](Tree& tree) { TreeLists(tree).list_scroll_to_row(node, row); });
}

void list_set_mode(NodeId node, std::uint8_t mode) {
  with_tree([&](Tree& tree) { TreeLists(tree).set_list_mode(node, mode); });
}

}  // namespace qor_core
