/*
 * Decides whether a sidebar row may be dragged to another place or into another group, without
 * changing the model itself. Drag positions count the list on screen, where headers take places
 * too, so each position is first mapped through a display list to a section index. A reorder is
 * judged on that list directly; a regroup by position is turned into a row, a group start and an
 * optional row to land before, which check_regroup then judges by section index. Refusals come
 * back as values, while a model whose arrays disagree in length panics.
 */
#include "qor_pieces/nav/sidebar_rules.hpp"

#include <algorithm>
#include <vector>

#include "qor/panic.hpp"

namespace qor_pieces {
namespace {

// One entry of the list the user sees: a header, or the row of a section.
struct DisplayEntry {
  std::optional<std::size_t> section;  // none: a header
  bool is_header() const noexcept { return !section; }
};

// Each flagged section gets its header directly before its row, so a header is never last and the
// entry after one is a section. Three sections with headers on 0 and 2 give header, 0, 1, header,
// 2, at positions 0 to 4.
template <class StartsGroup>
std::vector<DisplayEntry> display_list(std::size_t sections, StartsGroup&& starts_group) {
  std::vector<DisplayEntry> entries;
  entries.reserve(2 * sections);
  for (std::size_t i = 0; i < sections; ++i) {
    if (starts_group(i)) entries.push_back({std::nullopt});
    entries.push_back({i});
  }
  return entries;
}

// A missing policy leaves every row movable.
RowMobility mobility_of(const MobilityFn& mobility, const SectionValue& section) {
  return mobility ? (*mobility)(section) : RowMobility::Movable;
}
bool is_fixed(const MobilityFn& mobility, const SectionValue& section) {
  return mobility_of(mobility, section) == RowMobility::Fixed;
}

// The regroup functions index all three arrays with one section index and no further length test,
// so they call this first.
void check_model(const SidebarModel& model) {
  if (model.starts.size() != model.sections.size() ||
      model.group_keys.size() != model.sections.size()) {
    qor::panic("SidebarModel: {} sections, {} start flags, {} group keys", model.sections.size(),
               model.starts.size(), model.group_keys.size());
  }
}

}  // namespace

std::optional<std::size_t> section_at_display(
    std::size_t sections, std::span<const std::optional<std::string>> header_titles,
    std::uint64_t position) {
  const std::vector<DisplayEntry> entries = display_list(sections, [&](std::size_t i) {
    return i < header_titles.size() && header_titles[i].has_value();
  });
  if (position >= entries.size()) return std::nullopt;
  return entries[position].section;
}

ReorderOutcome check_reorder(std::span<const SectionValue> sections,
                             std::span<const std::optional<std::string>> header_titles,
                             const MobilityFn& mobility, const OnReorder& on_reorder,
                             std::uint64_t from, std::uint64_t to) {
  const std::vector<DisplayEntry> entries = display_list(sections.size(), [&](std::size_t i) {
    return i < header_titles.size() && header_titles[i].has_value();
  });
  const Denied fixed_or_out{SidebarRefusal::ReorderFixedOrOutOfRange};
  if (from >= entries.size() || entries[from].is_header() ||
      is_fixed(mobility, sections[*entries[from].section])) {
    return fixed_or_out;
  }
  if (to >= entries.size()) return fixed_or_out;
  // Both ends are included, so a header or fixed row at the landing place blocks the move just as
  // one in between does. Both are below the list's size here, which keeps `entries[p]` in range.
  for (std::uint64_t p = std::min(from, to); p <= std::max(from, to); ++p) {
    if (entries[p].is_header() || is_fixed(mobility, sections[*entries[p].section])) {
      return Denied{SidebarRefusal::ReorderInTheWay};
    }
  }
  const std::size_t moved = *entries[from].section;
  const std::size_t target = *entries[to].section;
  if (moved != target && on_reorder) (*on_reorder)(sections[moved], sections[target]);
  return Allowed{to};
}

std::variant<Denied, RegroupRequest> regroup_request_at_display(const SidebarModel& model,
                                                                std::uint64_t from,
                                                                std::uint64_t to) {
  check_model(model);
  const std::vector<DisplayEntry> entries =
      display_list(model.size(), [&](std::size_t i) { return bool(model.starts[i]); });
  if (from >= entries.size() || entries[from].is_header()) {
    return Denied{SidebarRefusal::RegroupHeaderOrOutOfRange};
  }
  if (to >= entries.size()) return Denied{SidebarRefusal::RegroupTargetOutOfRange};
  const std::size_t row = *entries[from].section;

  // The display positions after the move: every other one in order, `from` put back at `to`.
  std::vector<std::size_t> order;
  order.reserve(entries.size());
  for (std::size_t p = 0; p < entries.size(); ++p) {
    if (p != from) order.push_back(p);
  }
  // Taking 1 out of positions 0 to 4 and putting it back at 3 gives 0, 2, 3, 1, 4. `to` is at most
  // the last position, so the insertion point lies within the shortened list.
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), static_cast<std::size_t>(from));

  // The group opened by the nearest header above the landing place, else the first entry's.
  std::size_t candidate = 0;
  for (std::size_t j = to; j > 0; --j) {
    if (entries[order[j - 1]].is_header()) {
      candidate = order[j - 1] + 1;
      break;
    }
  }
  // Still 0 when no header lies above: that entry is itself a header when the first section has
  // one, and the row would land outside every group.
  if (candidate >= entries.size() || entries[candidate].is_header()) {
    return Denied{SidebarRefusal::RegroupAboveFirstHeader};
  }
  const std::size_t start = *entries[candidate].section;

  std::optional<std::uint64_t> before;
  // A header next in line has no section, so `before` stays empty, as it does at the list's end:
  // the row goes last in its group.
  if (to + 1 < order.size()) before = entries[order[to + 1]].section;
  return RegroupRequest{.row = row, .start = start, .before = before};
}

RegroupOutcome regroup_by_position(const SidebarModel& model, const MobilityFn& mobility,
                                   std::uint64_t from, std::uint64_t to) {
  const std::variant<Denied, RegroupRequest> request = regroup_request_at_display(model, from, to);
  if (const auto* denied = std::get_if<Denied>(&request)) return *denied;
  const RegroupRequest& asked = std::get<RegroupRequest>(request);
  return check_regroup(model, mobility, asked.row, asked.start, asked.before);
}

RegroupOutcome check_regroup(const SidebarModel& model, const MobilityFn& mobility,
                             std::uint64_t row, std::uint64_t start,
                             std::optional<std::uint64_t> before) {
  check_model(model);
  const std::size_t n = model.size();
  if (row >= n || is_fixed(mobility, model.sections[row])) {
    return Denied{SidebarRefusal::RegroupFixedOrOutOfRange};
  }
  // Section 0 may open a group without a start flag, as the rows above the first header do.
  if (start >= n || (start != 0 && !model.starts[start])) {
    return Denied{SidebarRefusal::RegroupNoSectionStarts};
  }
  std::size_t end = start + 1;
  while (end < n && !model.starts[end]) ++end;
  if (before && (*before == row || *before < start || *before >= end)) {
    return Denied{SidebarRefusal::RegroupBeforeNotInSection};
  }
  for (std::size_t j = start; j < end; ++j) {
    if (is_fixed(mobility, model.sections[j]))
      return Denied{SidebarRefusal::RegroupFixedHoldsSection};
  }
  // Stays 0 when no flag is found, which matches a leading group with no header.
  std::size_t own = 0;
  for (std::size_t p = row; p >= 1; --p) {
    if (model.starts[p]) {
      own = p;
      break;
    }
  }
  if (own == start) {
    if (mobility_of(mobility, model.sections[row]) == RowMobility::Sorted) {
      return Denied{SidebarRefusal::RegroupSortedOrder};
    }
    // In a group of rows 2 to 4, row 3 stays put when asked before 4, and row 4 when `before` is
    // empty.
    const bool unchanged = row + 1 < end ? before == row + 1 : !before.has_value();
    if (unchanged) return Unchanged{};
  }
  return RegroupPlan{
      .group = model.starts[start] ? model.group_keys[start] : std::nullopt,
      .moved = model.sections[row],
      .before = before ? std::optional<SectionValue>(model.sections[*before]) : std::nullopt,
  };
}

}  // namespace qor_pieces
