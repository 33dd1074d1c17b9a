// The List's effects: the row sync that tells the native list which rows came and went (or
// reloads it) unless the change was its own local delete or move, the selection pushed to the
// native list on the next idle, and the small effects of the refresh trigger, scroll requests, the
// mode flag and selected positions.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "qor/source_location.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_pieces/structure/list_shared.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces::detail {
namespace {

// Priority 0: runs before the row sync of the same drain.
template <class F>
void create_early_effect(F run, qor::SourceLocation loc = qor::SourceLocation::current()) {
  qor_reactive::create_effect(
      qor_reactive::make_body<qor_reactive::detail::RunBody<F>>(std::move(run)), 0, loc);
}

void refresh_list(qor_core::NodeId node) {
  qor_core::with_tree([&](qor_core::Tree& tree) { qor_core::TreeLists(tree).refresh_list(node); });
}

void select_rows(qor_core::NodeId node, std::vector<std::uint64_t> positions) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeLists(tree).select_list_rows(node, std::move(positions));
  });
}

// Rows [at, at + removed) of the last section values became `added` rows.
struct SectionWindow {
  std::size_t at = 0;
  std::size_t removed = 0;
  std::size_t added = 0;
};

// Where the section values changed: what both keep at the start and at the end stays out, so
// the list mends its section table there instead of reading every row's section again. The rows
// themselves are reloaded either way.
SectionWindow changed_sections(const std::vector<std::uint64_t>& last,
                               const std::vector<std::uint64_t>& next) {
  const auto at = static_cast<std::size_t>(
      std::mismatch(last.begin(), last.end(), next.begin(), next.end()).first - last.begin());
  std::size_t kept = 0;
  while (kept < last.size() - at && kept < next.size() - at &&
         last[last.size() - 1 - kept] == next[next.size() - 1 - kept]) {
    ++kept;
  }
  return {at, last.size() - at - kept, next.size() - at - kept};
}

// How rows known by their keys changed: what both keep at the start and at the end stays, and
// one row taken out and put back elsewhere is a move, sent as its remove and its insert.
std::vector<RowSplice> changed_rows(const std::vector<std::uint64_t>& last,
                                    const std::vector<std::uint64_t>& next) {
  const SectionWindow window = changed_sections(last, next);
  if (window.removed == 0 && window.added == 0) return {};
  if (window.removed == window.added && window.removed > 1) {
    const auto old_at = last.begin() + static_cast<std::ptrdiff_t>(window.at);
    const auto new_at = next.begin() + static_cast<std::ptrdiff_t>(window.at);
    const auto span = static_cast<std::ptrdiff_t>(window.removed);
    const std::size_t end = window.at + window.removed - 1;
    // Down: the first row went to the end of the window; up: the last row went to its start.
    if (std::equal(old_at + 1, old_at + span, new_at) && *old_at == next[end]) {
      return {{window.at, 1, 0}, {end, 0, 1}};
    }
    if (std::equal(old_at, old_at + span - 1, new_at + 1) && last[end] == *new_at) {
      return {{end, 1, 0}, {window.at, 0, 1}};
    }
  }
  return {{window.at, window.removed, window.added}};
}

void refresh_sections(qor_core::NodeId node, const SectionWindow& window) {
  qor_core::list_rows_changed(node, window.at, window.removed, window.added);
}

struct RowSyncState {
  SharedList list;
  std::optional<qor::SharedFn<void()>> post_selection;
  bool refresh_rows_on_change = false;
  qor::BorrowCell<bool> ran{false};
  qor::BorrowCell<RowSnapshot> last_applied;
};

void run_row_sync(RowSyncState& state) {
  RowSnapshot next = row_cache_refresh(*state.list);
  // Taken at every run, so that they always count from the rows the last run saw.
  std::optional<std::vector<RowSplice>> changes =
      qor_reactive::untracked([&] { return state.list->rows->take_row_changes(); });
  // The build has shown the rows of the first run already.
  if (!std::exchange(*state.ran.borrow_mut(), true)) return;
  qor_reactive::untracked([&] {
    ListShared& list = *state.list;
    const std::optional<std::vector<std::uint64_t>> pending_keys =
        std::exchange(*list.pending_keys.borrow_mut(), std::nullopt);
    const bool pending_local = std::exchange(*list.pending_local.borrow_mut(), false);
    const bool pending = pending_keys || pending_local;
    const bool behind = std::exchange(*list.pending_behind.borrow_mut(), false);
    // Rows read through to their source are copied only to be compared with a copied edit.
    bool echo = false;
    if (pending_keys) {
      echo = *pending_keys == (next.revision ? list.rows->keys() : next.keys);
    } else if (pending_local) {
      echo = list.rows->local_edit_echoed();
    }
    echo = echo && !behind;
    bool unchanged = false;
    std::optional<SectionWindow> window;
    {
      auto last = state.last_applied.borrow_mut();
      unchanged = list.rows->is_store() && *last == next;
      if (list.section) window = changed_sections(last->sections, next.sections);
      // Store rows follow their records' fields on their own: only rows that came or went need
      // the native list. Other rows carry values a reload binds again.
      if (!changes && !next.revision && list.rows->is_store()) {
        changes = changed_rows(last->keys, next.keys);
      }
      *last = std::move(next);
    }
    if (echo) {
      // The native list moved or dropped the row itself, but its selection stayed at the old
      // position: the selected record's row is posted again so the highlight follows the record.
      if (state.post_selection) (**state.post_selection)();
      return;
    }
    if (!pending && unchanged) return;
    if (window) {
      refresh_sections(list.node, *window);
    } else if (changes && !pending) {
      for (const RowSplice& change : *changes) {
        qor_core::list_rows_changed(list.node, change.at, change.removed, change.added);
      }
    } else {
      refresh_list(list.node);
    }
    if (!pending && state.refresh_rows_on_change) qor_core::list_refresh_rows(list.node);
    if (state.post_selection) (**state.post_selection)();
  });
}

void create_refresh_effect(qor_core::NodeId node, qor_reactive::Trigger trigger) {
  qor_reactive::Effect::create([node, trigger, first = true]() mutable {
    trigger.track();
    if (std::exchange(first, false)) return;
    qor_reactive::untracked([&] { qor_core::list_refresh_rows(node); });
  });
}

void create_scroll_effect(qor_core::NodeId node,
                          qor_reactive::Binding<std::optional<std::uint64_t>> binding) {
  qor_reactive::Effect::create([node, binding, first = true]() mutable {
    const std::optional<std::uint64_t> position = binding.get();
    if (std::exchange(first, false)) return;
    if (position) qor_reactive::untracked([&] { qor_core::list_apply_index(node, *position); });
  });
}

void create_mode_effect(qor_core::NodeId node, Source<bool>::Producer mode) {
  qor_reactive::Effect::create([node, mode, first = true]() mutable {
    const bool flag = (*mode)();
    if (std::exchange(first, false)) return;
    qor_reactive::untracked([&] { qor_core::list_set_mode(node, flag ? 1 : 0); });
  });
}

// Every change of the bound value is posted, a change to none included, so a selection the
// application clears is cleared in the native list too; only the scroll into view depends on
// whether the change was the user's own pick.
void create_selection_effect(const SharedList& list,
                             qor_reactive::Binding<std::optional<std::uint64_t>> selection,
                             qor::SharedFn<void()> post) {
  using Value = std::optional<std::uint64_t>;
  create_early_effect(
      [list, selection, post, first = true, previous = std::optional<Value>()]() mutable {
        const Value current = selection.get();
        if (previous && *previous == current) return;
        qor_reactive::untracked([&] {
          const bool was_first = std::exchange(first, false);
          const PendingSelection pending =
              std::exchange(*list->pending_selection.borrow_mut(), std::nullopt);
          const bool users_pick = pending && *pending == current;
          *list->reveal.borrow_mut() = current.has_value() && !was_first && !users_pick;
          (*post)();
        });
        previous = current;
      });
}

void create_selected_positions_effect(qor_core::NodeId node,
                                      qor::SharedFn<std::vector<std::uint64_t>()> positions) {
  create_early_effect(
      [node, positions, previous = std::optional<std::vector<std::uint64_t>>()]() mutable {
        std::vector<std::uint64_t> next = (*positions)();
        if (previous && *previous == next) return;
        qor_reactive::post_main_task(
            [node, copy = next]() mutable { select_rows(node, std::move(copy)); });
        previous = std::move(next);
      });
}

}  // namespace

qor::SharedFn<void()> make_post_list_selection(
    const SharedList& list, qor_reactive::Binding<std::optional<std::uint64_t>> selection) {
  return qor::share_fn<void()>([list, selection] {
    const std::optional<std::uint64_t> value = selection.get_untracked();
    std::optional<std::size_t> position;
    bool reveal = false;
    if (value) position = list->rows->position_of(*value);
    if (position) reveal = std::exchange(*list->reveal.borrow_mut(), false);
    qor_reactive::post_main_task([node = list->node, position, reveal] {
      std::vector<std::uint64_t> rows;
      if (position) rows.push_back(*position);
      select_rows(node, std::move(rows));
      if (position && reveal) qor_core::list_apply_index(node, *position);
    });
  });
}

void start_list(const SharedList& list, ListCommon options, qor_core::ListSource description,
                std::optional<qor::SharedFn<void()>> post_selection) {
  const qor_core::NodeId node = list->node;
  qor_core::bind_list_rows(node, std::move(description));
  RowSnapshot initial = qor_reactive::untracked([&] {
    RowSnapshot rows = row_cache_refresh(*list);
    (void)list->rows->take_row_changes();
    return rows;
  });
  refresh_list(node);

  auto sync = std::make_shared<RowSyncState>();
  sync->list = list;
  sync->post_selection = post_selection;
  sync->refresh_rows_on_change = options.refresh_rows_on_change;
  *sync->last_applied.borrow_mut() = std::move(initial);
  qor_reactive::Effect::create([sync] { run_row_sync(*sync); });

  if (options.refresh_trigger) create_refresh_effect(node, *options.refresh_trigger);
  if (options.scroll_to) create_scroll_effect(node, *options.scroll_to);
  if (const Source<bool>::Producer* mode = options.mode.producer()) create_mode_effect(node, *mode);
  if (options.selection && post_selection) {
    create_selection_effect(list, *options.selection, *post_selection);
  }
  if (options.selected_positions)
    create_selected_positions_effect(node, *options.selected_positions);
}

}  // namespace qor_pieces::detail
