/*
 * Builds a sidebar piece around one shared `SidebarHandles`: `sidebar_form` fills it, then
 * `tree_form` or `list_form` wires the piece's callbacks to the sidebar handlers through it. An
 * effect turns the sections into the rows signal, and the piece reads its rows and selection from
 * the handles. User actions go back through the handlers to the selection, the collapsed groups or
 * the application's callbacks, and the signals carry the result to the piece. The tree form
 * requires `collapsed_groups` to be bound; the list form does not use it.
 */
#include "nav/sidebar_forms.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nav/nav_sections.hpp"
#include "nav/split_view.hpp"
#include "qor/borrow_cell.hpp"
#include "qor/panic.hpp"
#include "qor_pieces/link_tables.hpp"
#include "qor_pieces/structure/drag_options.hpp"
#include "qor_pieces/structure/list.hpp"
#include "qor_pieces/structure/row_sources.hpp"
#include "qor_pieces/structure/sidebar_ids.hpp"
#include "qor_pieces/structure/tree_piece.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/tracking.hpp"

namespace qor_pieces {
namespace {

using SidebarRows = KeyedRows<SidebarRow, std::string>;
using Shared = std::shared_ptr<const SidebarHandles>;

std::vector<SidebarRow> current_rows(NavSectionState& state) {
  return build_sidebar_rows(section_index(state));
}

// The closed group headers above the row `key`, outermost first.
std::vector<std::string> closed_headers_above(const SidebarHandles& handles,
                                              const std::string& key) {
  // A copy of the set, so the caller may change `collapsed_groups` while it goes through the
  // returned headers.
  const std::set<std::string> collapsed = handles.collapsed_groups->get_untracked();
  std::vector<std::string> headers;
  handles.rows.with([&](const std::vector<SidebarRow>& rows) {
    // The walk starts at the row itself and climbs by parent. With rows "header:a" and "item:x"
    // under it, and "a" collapsed, step 0 finds "item:x" and skips it as the starting row, step 1
    // finds "header:a" and keeps it, and its missing parent ends the loop.
    std::optional<std::string> at = key;
    // A row's parent is a header above it, so the walk ends within the rows' count.
    for (std::size_t step = 0; at && step <= rows.size(); ++step) {
      const auto found = std::find_if(rows.begin(), rows.end(),
                                      [&](const SidebarRow& row) { return row.id == *at; });
      // A key that is no longer among the rows ends the walk; headers found before it are still
      // returned.
      if (found == rows.end()) break;
      if (*at != key && found->group && collapsed.contains(*found->group)) {
        // Each header found lies outside the ones before it, so inserting at the front gives the
        // outermost-first order.
        headers.insert(headers.begin(), found->id);
      }
      at = found->parent;
    }
  });
  return headers;
}

// A section chosen by the application inside a closed group opens the group, so the sidebar
// shows it selected; the tree itself leaves closed branches closed.
void open_groups_of_selection(const Shared& handles) {
  // The watched closure reads the selection alone, while the second one reads the rows and
  // collapsed groups untracked. Closing the group of the selected section by hand therefore does
  // not make it spring open again.
  qor_reactive::Effect::watch([h = handles] { return sidebar_selected_keys(*h); },
                              [h = handles](const std::vector<std::string>& keys) {
                                for (const std::string& key : keys) {
                                  const std::vector<std::string> headers = qor_reactive::untracked(
                                      [&] { return closed_headers_above(*h, key); });
                                  // The same handler as for a header the user opens, so
                                  // `on_group_toggle` also hears of every group opened here.
                                  for (const std::string& header : headers)
                                    sidebar_header_toggled(*h, header, true);
                                }
                              });
}

qor_core::AnyPiece tree_form(Shared handles, RowProgressFn row_progress) {
  open_groups_of_selection(handles);
  // The tree speaks of open header row keys, the application of collapsed group names; this signal
  // is the translation. An opened or closed header goes through `on_expand` into
  // `collapsed_groups`, and the effect behind this signal brings it back as the new open set.
  const qor_reactive::Signal<std::set<std::string>> expanded =
      expanded_headers_signal(handles->rows, *handles->collapsed_groups);
  TreeSource<SidebarRow> source([h = handles] { return h->rows.get(); },
                                [](const SidebarRow& row) { return row.id; },
                                [](const SidebarRow& row) { return row.parent; });
  return TreePiece<SidebarRow>(std::move(source),
                               [row_progress](const TreeRowSignals<SidebarRow>& cell) {
                                 return sidebar_row_content(cell.row, row_progress);
                               })
      .expanded(qor_reactive::Binding<std::set<std::string>>::from_signal(expanded))
      .selected([h = handles] { return sidebar_selected_keys(*h); })
      .on_select(
          [h = handles](const std::vector<std::string>& keys) { sidebar_activate(*h, keys); })
      .on_expand([h = handles](const std::string& key, bool open) {
        sidebar_header_toggled(*h, key, open);
      })
      .label([h = handles](const std::string& key) { return sidebar_row_label(*h, key); })
      .row_id([](const std::string& key) { return sidebar_row_id(key); })
      .id(kNavSectionsIdDecl)
      .fill(true, true)
      .into_any();
}

// Only the pair of the arrangement's mode is installed; without one the rows do not drag.
std::optional<ReorderConfig> drag_pair(const Shared& handles) {
  // The refusal test and the drop of a mode must come from the same pair, since each mode judges a
  // move by its own rules: reordering stays between headers, regrouping asks
  // `regroup_by_position`.
  switch (handles->arrangement.mode) {
    case ReorderMode::Reorder:
      return DragOptions([h = handles](std::uint64_t from, std::uint64_t to) {
               sidebar_apply_reorder(*h, from, to);
             })
          .refused([h = handles](std::uint64_t from, std::uint64_t to) {
            return sidebar_reorder_refused(*h, from, to);
          });
    case ReorderMode::Regroup:
      return DragOptions([h = handles](std::uint64_t from, std::uint64_t to) {
               sidebar_apply_regroup(*h, from, to);
             })
          .refused([h = handles](std::uint64_t from, std::uint64_t to) {
            return sidebar_regroup_refused(*h, from, to);
          });
    case ReorderMode::Off:
      break;
  }
  return std::nullopt;
}

qor_core::AnyPiece list_form(Shared handles, RowProgressFn row_progress) {
  // Keyed by row id, the same string that `on_select` hands to `sidebar_select`, which looks the
  // row up by it.
  auto rows = keyed_rows(ListSource<SidebarRow>([h = handles] { return h->rows.get(); },
                                                [](const SidebarRow& row) { return row.id; }));
  auto list =
      List<SidebarRows>::of(std::move(rows), [row_progress](const SidebarRows::RowSignals& cell) {
        return decorate(sidebar_row_content(cell.row, row_progress))
            .keyed_id(kSidebarRowIdDecl, cell.key)
            .into_any();
      }).selected_positions([h = handles] {
          return sidebar_selected_positions(*h);
        }).on_select([h = handles](const std::string& key) { sidebar_select(*h, key); });
  // `reorder` consumes the list and returns it, hence the move out and back in.
  if (std::optional<ReorderConfig> drag = drag_pair(handles)) {
    list = std::move(list).reorder(std::move(*drag));
  }
  return std::move(list).id(kNavReorderListIdDecl).fill(true, true).into_any();
}

}  // namespace

SidebarRowsSignal sidebar_rows_signal(std::shared_ptr<NavSectionState> nav_state) {
  // Filled at once so that the piece has rows on its first build, and untracked so that the
  // surrounding build does not come to depend on the sections.
  const SidebarRowsSignal rows =
      SidebarRowsSignal::create(qor_reactive::untracked([&] { return current_rows(*nav_state); }));
  // What the effect wrote last; empty before its first run, so that run always writes.
  auto written = std::make_shared<qor::BorrowCell<std::optional<std::vector<SidebarRow>>>>();
  create_view_effect([nav_state = std::move(nav_state), rows, written] {
    // Computed outside `untracked`, so what this reads of the sections is what runs the effect
    // again.
    std::vector<SidebarRow> next = current_rows(*nav_state);
    {
      // The block ends this borrow before the mutable one below is taken. Rows that compare equal
      // return early, so the signal's readers are not woken for a change that shows nothing.
      const auto last = written->borrow();
      if (*last && NavRows::eq(**last, next)) return;
    }
    // The signal gets a copy, because `next` is moved into `written` afterwards for the next
    // comparison.
    qor_reactive::untracked([&] { rows.set(next); });
    *written->borrow_mut() = std::move(next);
  });
  return rows;
}

qor_reactive::Signal<std::set<std::string>> expanded_headers_signal(
    SidebarRowsSignal rows, qor_reactive::Binding<std::set<std::string>> collapsed) {
  const auto expanded = qor_reactive::Signal<std::set<std::string>>::create(
      qor_reactive::untracked([&] { return open_header_keys(rows.get(), collapsed.get()); }));
  auto applied = std::make_shared<qor::BorrowCell<std::optional<std::set<std::string>>>>();
  create_view_effect([rows, collapsed = std::move(collapsed), expanded, applied] {
    const std::set<std::string> closed = collapsed.get();
    // Depends on both the rows and the collapsed set. With headers "header:a" and "header:b" and
    // "b" collapsed, the open set is {"header:a"}.
    std::set<std::string> open = open_header_keys(rows.get(), closed);
    {
      // New rows often leave the open set as it was, for example when only a title changed; the
      // tree's expansion is then not written again.
      const auto last = applied->borrow();
      if (*last && **last == open) return;
    }
    qor_reactive::untracked([&] { expanded.set(open); });
    *applied->borrow_mut() = std::move(open);
  });
  return expanded;
}

qor_core::AnyPiece sidebar_form(SidebarForm form, SidebarFormParts parts) {
  if (form == SidebarForm::Menu) qor::panic("nav: the nav menu is not a drawn sidebar form");
  // One object for all closures of the piece; each captures the shared pointer, which keeps the
  // handles alive as long as a callback may run.
  auto handles = std::make_shared<SidebarHandles>(SidebarHandles{
      .rows = sidebar_rows_signal(std::move(parts.nav_state)),
      .selection = parts.selection,
      .tick = std::nullopt,
      .collapsed_groups = std::move(parts.collapsed_groups),
      .on_group_toggle = std::move(parts.on_group_toggle),
      .arrangement = parts.arrangement.value_or(ReorderSpec{}),
  });
  if (form == SidebarForm::Tree)
    return tree_form(std::move(handles), std::move(parts.row_progress));
  // Only the list tracks a tick, and it must be in place before `list_form` takes the handles as
  // pointer to const.
  handles->tick = qor_reactive::Trigger::create();
  return list_form(std::move(handles), std::move(parts.row_progress));
}

}  // namespace qor_pieces
