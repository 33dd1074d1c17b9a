/*
 * Answers the questions of the list and the tree and carries out their actions, working on the
 * `SidebarHandles` passed in and keeping no state of its own. Row keys and positions are looked up
 * in the rows signal, and section rows are turned into writes to the selection or calls to the
 * application. Functions that answer what is selected read tracked, so their readers follow
 * changes; actions read untracked. An accepted drag only reports to the application: the rows
 * themselves are not moved here.
 */
#include "nav/sidebar_handlers.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "qor_core/routes.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

// Both prefixes must match those `build_sidebar_rows` puts on row ids, or headers would not toggle
// and the tree's selection would name no row.
constexpr std::string_view kHeaderPrefix = "header:";
constexpr std::string_view kSectionPrefix = "item:";

// The group a header row's key names: the text after the prefix (possibly empty); none for a
// key without the prefix.
std::optional<std::string> group_of_header_key(std::string_view key) {
  if (!key.starts_with(kHeaderPrefix)) return std::nullopt;
  // "header:mail" gives "mail". For a header without a group key this is the key of the section it
  // stands above, since the row id was built from that.
  return std::string(key.substr(kHeaderPrefix.size()));
}

// The core's navigation value first, then the selection.
void select_section(const SidebarHandles& handles, const SidebarRow& row) {
  // Requires a section row, as `row.section` is dereferenced; callers filter out headers first.
  qor_core::set_nav_value(row.section->key(), row.title);
  handles.selection.set(*row.section);
}

// The section rows at both positions; none when either is past the end or a header.
std::optional<std::pair<SectionValue, SectionValue>> sections_at(const SidebarHandles& handles,
                                                                 std::uint64_t from,
                                                                 std::uint64_t to) {
  // The sections are copied out, so the application's callback runs after the read of the rows has
  // ended.
  return handles.rows.with([&](const std::vector<SidebarRow>& rows)
                               -> std::optional<std::pair<SectionValue, SectionValue>> {
    if (from >= rows.size() || to >= rows.size()) return std::nullopt;
    if (rows[from].is_header() || rows[to].is_header()) return std::nullopt;
    return std::pair{*rows[from].section, *rows[to].section};
  });
}

// Shared by the refusal test and the drop, so both judge a move by the same rules; the drop
// computes it again from the rows of that moment.
RegroupOutcome regroup_outcome(const SidebarHandles& handles, std::uint64_t from,
                               std::uint64_t to) {
  const SidebarModel model = handles.rows.with(
      [](const std::vector<SidebarRow>& rows) { return SidebarModel::from_rows(rows); });
  return regroup_by_position(model, handles.arrangement.mobility, from, to);
}

}  // namespace

std::vector<std::uint64_t> sidebar_selected_positions(const SidebarHandles& handles) {
  // Tracking the tick makes a pick re-run this even when the selection keeps its value, such as a
  // click on a header.
  if (handles.tick) handles.tick->track();
  const std::vector<SidebarRow> rows = handles.rows.get();
  const std::string key = handles.selection.get().key();
  std::uint64_t position = 0;
  for (const SidebarRow& row : rows) {
    // Headers take up positions too: with a header at 0 and sections x and y after it, selecting y
    // gives {2}.
    if (!row.is_header() && row.section->key() == key) return {position};
    ++position;
  }
  return {};
}

std::vector<std::string> sidebar_selected_keys(const SidebarHandles& handles) {
  // Built from the selection without a look at the rows, so the key may name a row that does not
  // exist.
  return {std::string(kSectionPrefix) + handles.selection.get().key()};
}

std::string sidebar_row_label(const SidebarHandles& handles, const std::string& key) {
  return handles.rows.with([&](const std::vector<SidebarRow>& rows) {
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const SidebarRow& row) { return row.id == key; });
    return found == rows.end() ? std::string() : found->title;
  });
}

void sidebar_select(const SidebarHandles& handles, const std::string& key) {
  // Notified before the lookup, so that a pick of a header or a stale key, which selects nothing,
  // still makes the list read its selection again.
  if (handles.tick) handles.tick->notify();
  std::optional<SidebarRow> picked;
  {
    const std::vector<SidebarRow> rows = handles.rows.get_untracked();
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const SidebarRow& row) { return row.id == key; });
    if (found != rows.end() && !found->is_header()) picked = *found;
  }
  if (picked) select_section(handles, *picked);
}

void sidebar_activate(const SidebarHandles& handles, const std::vector<std::string>& keys) {
  const std::vector<SidebarRow> rows = handles.rows.get_untracked();
  // Row order decides, not the order of `keys`: for keys "item:y", "item:x" and rows x, y, section
  // x is selected.
  for (const SidebarRow& row : rows) {
    if (row.is_header()) continue;
    if (std::find(keys.begin(), keys.end(), row.id) == keys.end()) continue;
    select_section(handles, row);
    return;
  }
}

void sidebar_header_toggled(const SidebarHandles& handles, const std::string& key, bool expanded) {
  const std::optional<std::string> group = group_of_header_key(key);
  if (!group) return;
  if (handles.collapsed_groups) {
    // The set is changed as a copy and written back whole. Opening a group that is not listed, or
    // closing one that is, leaves its contents as they were.
    std::set<std::string> collapsed = handles.collapsed_groups->get_untracked();
    if (expanded) {
      collapsed.erase(*group);
    } else {
      collapsed.insert(*group);
    }
    handles.collapsed_groups->set(std::move(collapsed));
  }
  // Runs also when no set is bound, and after the write when one is, so the callback can already
  // read the new set.
  if (handles.on_group_toggle) (*handles.on_group_toggle)(*group, expanded);
}

bool sidebar_reorder_refused(const SidebarHandles& handles, std::uint64_t from, std::uint64_t to) {
  return handles.rows.with([&](const std::vector<SidebarRow>& rows) {
    if (from >= rows.size() || to >= rows.size()) return true;
    // Every row from one end to the other must be a movable section, not just the two ends. A drag
    // from 1 to 3 looks at 1, 2 and 3, and a header at 2 refuses it. Without a mobility function
    // no section counts as fixed.
    for (std::uint64_t p = std::min(from, to); p <= std::max(from, to); ++p) {
      const SidebarRow& row = rows[p];
      if (row.is_header()) return true;
      const MobilityFn& mobility = handles.arrangement.mobility;
      if (mobility && (*mobility)(*row.section) == RowMobility::Fixed) return true;
    }
    return false;
  });
}

bool sidebar_regroup_refused(const SidebarHandles& handles, std::uint64_t from, std::uint64_t to) {
  return std::holds_alternative<Denied>(regroup_outcome(handles, from, to));
}

void sidebar_apply_reorder(const SidebarHandles& handles, std::uint64_t from, std::uint64_t to) {
  // A row put back where it was moves nothing, as the rules have it.
  if (from == to || !handles.arrangement.on_reorder) return;
  // Positions are resolved to sections here, as the callback is told which section was moved and
  // which stood at the target; a stale position or a header yields none and calls nothing.
  std::optional<std::pair<SectionValue, SectionValue>> moved =
      qor_reactive::untracked([&] { return sections_at(handles, from, to); });
  if (moved) (*handles.arrangement.on_reorder)(std::move(moved->first), std::move(moved->second));
}

void sidebar_apply_regroup(const SidebarHandles& handles, std::uint64_t from, std::uint64_t to) {
  RegroupOutcome outcome =
      qor_reactive::untracked([&] { return regroup_outcome(handles, from, to); });
  // Null for any outcome other than a plan, so a denied move does not reach the application.
  auto* plan = std::get_if<RegroupPlan>(&outcome);
  if (plan && handles.arrangement.on_regroup) (*handles.arrangement.on_regroup)(std::move(*plan));
}

std::set<std::string> open_header_keys(std::span<const SidebarRow> rows,
                                       const std::set<std::string>& collapsed) {
  std::set<std::string> open;
  for (const SidebarRow& row : rows) {
    if (!row.is_header()) continue;
    // The fallback to the whole id covers a header whose id lacks the prefix; it then counts as
    // open unless that id itself is listed.
    const std::string group = group_of_header_key(row.id).value_or(row.id);
    if (!collapsed.contains(group)) open.insert(row.id);
  }
  return open;
}

}  // namespace qor_pieces
