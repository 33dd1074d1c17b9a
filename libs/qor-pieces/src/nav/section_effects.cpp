// The effects through which a split view follows its sections: the sections effect and the
// row-progress effect.
#include <algorithm>
#include <utility>

#include "nav/nav_menu.hpp"
#include "nav/nav_sections.hpp"
#include "nav/split_view.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/update_records.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

using qor_core::NavPatch;

// Every column equal: keys byte for byte, shown attributes as `changed_at` compares them.
bool same_table(const SectionTable& a, const SectionTable& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.sections[i].key() != b.sections[i].key()) return false;
    if (NavSections::changed_at(a, b, i)) return false;
    if (a.header_titles[i] != b.header_titles[i] || a.group_keys[i] != b.group_keys[i]) {
      return false;
    }
    if (a.menus[i] != b.menus[i]) return false;
  }
  return true;
}

// The positions whose row data differ, when the rows kept their keys, order, headers and row
// menus; none when that structure changed and the menu must rebuild its rows.
std::optional<std::vector<std::uint64_t>> changed_rows(const SectionTable& committed,
                                                       const SectionTable& table) {
  if (committed.size() != table.size()) return std::nullopt;
  std::vector<std::uint64_t> changed;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (committed.sections[i].key() != table.sections[i].key() ||
        committed.header_titles[i] != table.header_titles[i] ||
        committed.menus[i] != table.menus[i]) {
      return std::nullopt;
    }
    if (NavSections::changed_at(table, committed, i)) changed.push_back(i);
  }
  return changed;
}

std::vector<std::string> section_keys_of(const SectionTable& table) {
  std::vector<std::string> keys;
  keys.reserve(table.size());
  for (const SectionValue& section : table.sections) keys.push_back(section.key());
  return keys;
}

void send_section_change(qor_core::NodeId nav, NavPatch::Change change) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(nav, NavPatch{std::move(change)}, false);
  });
}

// Removes the pages of sections no longer listed. A removed page that was shown as the one page
// of a single-page presentation also loses its back handler and leaves the native stack with a
// `Pop`, as a page the activation replaces does; otherwise a stale handler would later run for
// another section's page.
void drop_unlisted_pages(const SplitView& view, const std::vector<std::string>& keys,
                         const std::optional<std::string>& kept) {
  const ActivationState& state = view.activation;
  std::vector<PageRecord> removed;
  {
    auto pages = state.pages->borrow_mut();
    std::vector<PageRecord> staying;
    for (PageRecord& record : *pages) {
      const bool listed =
          record.key && (std::find(keys.begin(), keys.end(), *record.key) != keys.end() ||
                         (kept && *kept == *record.key));
      (listed ? staying : removed).push_back(std::move(record));
    }
    *pages = std::move(staying);
  }
  if (removed.empty()) return;
  const bool single_page = !qor_core::shows_tabs(*state.presentation->borrow());
  for (const PageRecord& record : removed) {
    {
      auto current = state.current_key->borrow_mut();
      if (*current && record.key == *current) *current = std::nullopt;
    }
    qor_reactive::dispose_owner(record.owner);
    if (single_page) {
      send_section_change(state.nav, NavPatch::Pop{});
      pop_back_handler(state.back_handlers);
    }
    state.page_sizes->borrow_mut()->erase(record.page);
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(record.page); });
  }
  qor_core::relayout();
}

// In the tab presentations every section has a page, in section order.
void order_tab_pages(const SplitView& view, const std::vector<std::string>& keys) {
  const ActivationState& state = view.activation;
  for (const std::string& key : keys) {
    bool has_page = false;
    {
      const auto pages = state.pages->borrow();
      has_page = std::any_of(pages->begin(), pages->end(),
                             [&](const PageRecord& record) { return record.key == key; });
    }
    if (!has_page) activate_section(state, key);
  }
  std::vector<std::uint64_t> order;
  {
    auto pages = state.pages->borrow_mut();
    for (const std::string& key : keys) {
      for (std::size_t j = 0; j < pages->size(); ++j) {
        if ((*pages)[j].key == key) {
          order.push_back(j);
          break;
        }
      }
    }
    bool identity = true;
    for (std::size_t i = 0; i < order.size(); ++i) identity = identity && order[i] == i;
    if (order.size() != pages->size() || identity) return;
    std::vector<PageRecord> reordered;
    reordered.reserve(order.size());
    for (std::uint64_t j : order) reordered.push_back(std::move((*pages)[j]));
    *pages = std::move(reordered);
  }
  send_section_change(state.nav, NavPatch::ReorderPages{std::move(order)});
  *state.current_key->borrow_mut() = std::nullopt;
}

void apply_sections(const SplitView& view, SectionTable table, SectionTable& committed) {
  const ActivationState& state = view.activation;
  std::optional<std::vector<std::uint64_t>> changed = changed_rows(committed, table);
  committed = table;
  std::vector<std::string> keys = section_keys_of(table);
  *view.sections->borrow_mut() = table.sections;
  *state.keys->borrow_mut() = keys;
  *state.titles->borrow_mut() = table.titles;

  // A selected section that is no longer listed keeps its page only when the view says so.
  std::optional<std::string> kept;
  {
    const SectionValue selected = view.activation.selection.get_untracked();
    const bool listed = std::find(keys.begin(), keys.end(), selected.key()) != keys.end();
    if (!selected.key().empty() && !listed && view.keep_page && (*view.keep_page)(selected)) {
      kept = selected.key();
    }
  }
  drop_unlisted_pages(view, keys, kept);
  drop_hidden_pages(state, qor::share_fn<bool(const std::string&)>([&keys](const std::string& key) {
                      return std::find(keys.begin(), keys.end(), key) == keys.end();
                    }));

  // The first section stands in for no selection, and for one that is gone.
  SectionValue selected = view.activation.selection.get_untracked();
  const bool listed = position_of(keys, selected.key()).has_value();
  const bool stacked =
      *state.presentation->borrow() == NavPresentation::Stacked;
  if (!stacked && !table.sections.empty() && (selected.key().empty() || (!listed && !kept))) {
    selected = table.sections.front();
    view.activation.selection.set(selected);
  }

  const std::optional<qor_core::NodeId> sidebar = *state.sidebar->borrow();
  if (sidebar) {
    const std::optional<std::size_t> row = position_of(keys, selected.key());
    qor_core::NavMenuProps content = nav_menu_props(
        table, row ? std::optional<std::uint64_t>(*row) : std::nullopt, view.menu_flag,
        view.menu_arrangement);
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeNodeProps(tree).update_props(
          *sidebar,
          qor_core::NavMenuUpdate{
              qor_core::NavMenuUpdate::Content{std::move(content), std::move(changed)}},
          false);
    });
  }
  if (view.row_progress) view.revision.update([](std::uint64_t& revision) { ++revision; });
  if (qor_core::shows_tabs(*state.presentation->borrow())) order_tab_pages(view, keys);
  activate_section(state, selected.key());
}

}  // namespace

void create_sections_effect(SharedSplitView view, SectionTable previous) {
  // The last applied table, and the one the sidebar shows, against which changed rows are found;
  // the sidebar was built with the table of the build.
  struct Memory {
    SectionTable applied;
    SectionTable committed;
  };
  auto memory = std::make_shared<Memory>(Memory{previous, previous});
  create_view_effect([view = std::move(view), memory] {
    SectionTable table = section_index(*view->activation.nav_state);
    if (same_table(table, memory->applied)) return;
    memory->applied = table;
    qor_reactive::untracked([&] { apply_sections(*view, std::move(table), memory->committed); });
  });
}

void create_row_progress_effect(SharedSplitView view) {
  struct Shown {
    std::optional<std::uint64_t> revision;
    std::vector<RowBadge> rows;
  };
  auto last = std::make_shared<Shown>();
  create_view_effect([view = std::move(view), last] {
    const std::uint64_t revision = view->revision.get();
    const std::vector<RowProgress> items = (*view->row_progress)();
    std::vector<RowBadge> rows;
    {
      const auto sections = view->sections->borrow();
      rows = badge_rows(items, *sections);
    }
    if (last->revision == revision && last->rows == rows) return;
    last->revision = revision;
    qor_reactive::untracked([&] {
      const std::optional<qor_core::NodeId> sidebar = *view->activation.sidebar->borrow();
      if (!sidebar) return;
      qor_core::NavMenuProgress progress;
      for (const RowBadge& row : rows) {
        progress.rows.push_back(
            {row.position, row.present ? std::optional<double>(row.fraction) : std::nullopt});
      }
      qor_core::with_tree([&](qor_core::Tree& tree) {
        qor_core::TreeNodeProps(tree).update_props(*sidebar, progress, false);
      });
    });
    last->rows = std::move(rows);
  });
}

}  // namespace qor_pieces
