/*
 * Turns the section table, which holds one column per property, into the flat list of header and
 * section rows that the sidebars show, and derives from either form the `SidebarModel` used by the
 * drag rules. The columns belong together by index, so they must be equally long; `push` keeps
 * them so and `at` panics where one is too short. The remaining functions compare rows or table
 * entries for visible changes and place progress badges on sections.
 */
#include "qor_pieces/nav/sidebar_rows.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "qor/panic.hpp"

namespace qor_pieces {
namespace {

// The prefixes keep ids apart when a group and a section share a key: "header:mail" and
// "item:mail".
constexpr std::string_view kHeaderRowPrefix = "header:";
constexpr std::string_view kItemRowPrefix = "item:";

// Column `column` at `i`; a column shorter than the sections is a programming error.
template <class Column>
auto& at(Column& column, std::size_t i, const char* name) {
  if (i >= column.size()) {
    qor::panic("section table: column {} has {} entries, index {}", name, column.size(), i);
  }
  return column[i];
}

}  // namespace

void SectionTable::push(Entry entry) {
  // An empty badge text is stored as no badge, so the two compare equal later.
  if (entry.badge && entry.badge->empty()) entry.badge.reset();
  sections.push_back(std::move(entry.section));
  titles.push_back(std::move(entry.title));
  icons.push_back(std::move(entry.icon));
  badges.push_back(std::move(entry.badge));
  trailing_icons.push_back(std::move(entry.trailing_icon));
  trailing_icon_tints.push_back(entry.trailing_icon_tint);
  header_titles.push_back(std::move(entry.header_title));
  group_keys.push_back(std::move(entry.group_key));
  icon_tints.push_back(entry.icon_tint);
  menus.push_back(std::move(entry.menu));
}

// Takes the table by value because titles, icons and other strings are moved out of it into the
// rows.
std::vector<SidebarRow> build_sidebar_rows(SectionTable table) {
  std::vector<SidebarRow> rows;
  rows.reserve(table.size());
  // Carries over from one section to the next until another header replaces it. Sections before
  // the first header have no parent.
  std::optional<std::string> parent;
  for (std::size_t i = 0; i < table.sections.size(); ++i) {
    const SectionValue& section = table.sections[i];
    if (std::optional<std::string>& header = at(table.header_titles, i, "header titles")) {
      const std::optional<std::string>& group = at(table.group_keys, i, "group keys");
      SidebarRow row;
      // If inbox has the header "Mail" with group key "mail" and sent has no header, the rows are
      // "header:mail", "item:inbox" and "item:sent", both sections with parent "header:mail".
      // Without a group key the header would be "header:inbox".
      row.id = std::string(kHeaderRowPrefix) + (group ? *group : section.key());
      row.title = std::move(*header);
      row.group = group;
      parent = row.id;
      rows.push_back(std::move(row));
    }
    SidebarRow row;
    row.icon_tint = at(table.icon_tints, i, "icon tints");
    row.trailing_icon_tint = at(table.trailing_icon_tints, i, "trailing icon tints");
    row.id = std::string(kItemRowPrefix) + section.key();
    row.title = std::move(at(table.titles, i, "titles"));
    row.menu = std::move(at(table.menus, i, "menus"));
    row.parent = parent;
    row.section = section;
    row.icon = std::move(at(table.icons, i, "icons"));
    row.badge = std::move(at(table.badges, i, "badges"));
    row.trailing_icon = std::move(at(table.trailing_icons, i, "trailing icons"));
    rows.push_back(std::move(row));
  }
  return rows;
}

SidebarModel SidebarModel::from_rows(std::span<const SidebarRow> rows) {
  SidebarModel model;
  // Set by a header row: the group key it carries (itself optional).
  std::optional<std::optional<std::string>> pending;
  for (const SidebarRow& row : rows) {
    if (row.is_header()) {
      // This sets the outer optional even when the header has no group key, so the next section
      // still counts as the start of a group.
      pending = row.group;
      continue;
    }
    model.sections.push_back(*row.section);
    // For a header with key "mail" followed by inbox and sent, `starts` becomes {true, false} and
    // `group_keys` {"mail", none}.
    model.starts.push_back(pending.has_value());
    model.group_keys.push_back(pending ? *pending : std::nullopt);
    // Without the reset every later section would count as a start as well. A header with no
    // section after it leaves no trace in the model.
    pending.reset();
  }
  return model;
}

SidebarModel SidebarModel::from_sections(SectionTable table) {
  SidebarModel model;
  model.starts.reserve(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    model.starts.push_back(at(table.header_titles, i, "header titles").has_value());
  }
  // This column is moved over whole and never goes through `at`, so its length is checked here; a
  // column that is too long panics too.
  if (table.group_keys.size() != table.size()) {
    qor::panic("section table: {} group keys for {} sections", table.group_keys.size(),
               table.size());
  }
  model.sections = std::move(table.sections);
  model.group_keys = std::move(table.group_keys);
  return model;
}

bool NavRows::eq(std::span<const SidebarRow> a, std::span<const SidebarRow> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const SidebarRow& x = a[i];
    const SidebarRow& y = b[i];
    // Compares what a row shows as well as its id, since `sidebar_rows_signal` skips the refill
    // when this returns true; a field left out here would change without reaching the sidebar.
    const bool same = x.id == y.id && x.parent == y.parent && x.section == y.section &&
                      x.group == y.group && x.title == y.title && x.icon == y.icon &&
                      x.icon_tint == y.icon_tint && x.badge == y.badge &&
                      x.trailing_icon == y.trailing_icon &&
                      x.trailing_icon_tint == y.trailing_icon_tint && x.menu == y.menu;
    if (!same) return false;
  }
  return true;
}

// `index` must lie within both tables, as `at` panics on a column that is too short. Header
// titles, group keys and menus are not compared.
bool NavSections::changed_at(const SectionTable& current, const SectionTable& previous,
                             std::size_t index) {
  const auto differs = [index](const auto& a, const auto& b, const char* name) {
    return at(a, index, name) != at(b, index, name);
  };
  return differs(current.titles, previous.titles, "titles") ||
         differs(current.icons, previous.icons, "icons") ||
         differs(current.trailing_icon_tints, previous.trailing_icon_tints, "tints") ||
         differs(current.badges, previous.badges, "badges") ||
         differs(current.trailing_icons, previous.trailing_icons, "trailing icons") ||
         differs(current.icon_tints, previous.icon_tints, "tints");
}

std::optional<std::string> NavSections::contains_key(
    const qor::BorrowCell<std::vector<std::string>>& keys, std::string_view key) {
  const auto borrowed = keys.borrow();
  const auto found = std::find(borrowed->begin(), borrowed->end(), key);
  if (found == borrowed->end()) return std::nullopt;
  // Returned as a copy, because the borrow ends with this function.
  return *found;
}

std::vector<RowBadge> badge_rows(std::span<const RowProgress> items,
                                 std::span<const SectionValue> sections) {
  std::vector<RowBadge> badges;
  for (const RowProgress& item : items) {
    // The position counts sections, not sidebar rows, so headers do not shift it. An item whose
    // section is not listed gets no badge.
    const auto listed = std::find(sections.begin(), sections.end(), item.section);
    if (listed == sections.end()) continue;
    // A fraction that is NaN or infinite counts as not present and is passed on unchanged; a
    // present one is clamped, so 1.4 becomes 1.0 and -0.2 becomes 0.0.
    const bool present = item.present && std::isfinite(item.fraction);
    badges.push_back({
        .position = static_cast<std::uint64_t>(listed - sections.begin()),
        .present = present,
        .fraction = present ? std::clamp(item.fraction, 0.0, 1.0) : item.fraction,
    });
  }
  return badges;
}

}  // namespace qor_pieces
