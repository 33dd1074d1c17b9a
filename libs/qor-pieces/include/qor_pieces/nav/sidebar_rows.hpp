#pragma once
// The derived forms of a nav's sections: the section table (one column per attribute, rebuilt on
// every refresh), the sidebar rows a list or tree sidebar shows (a header row before each group),
// and the sidebar model the reorder and regroup rules work on. All plain values, rebuilt whole.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor_core/color.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_pieces/nav/section_value.hpp"

namespace qor_pieces {

using NavTint = std::optional<qor_core::Rgba>;

// One entry per section in sidebar order; all ten columns have one length.
struct SectionTable {
  std::vector<SectionValue> sections;
  std::vector<std::string> titles;  // resolved at the call
  std::vector<std::optional<std::string>> icons;
  std::vector<std::optional<std::string>> badges;  // resolved; an empty text is absent
  std::vector<std::optional<std::string>> trailing_icons;
  std::vector<NavTint> trailing_icon_tints;
  // Present exactly when the section opens a group (also when its title resolves to "").
  std::vector<std::optional<std::string>> header_titles;
  std::vector<std::optional<std::string>> group_keys;  // absent without a header or its key
  std::vector<NavTint> icon_tints;
  std::vector<std::vector<qor_core::MenuItem>> menus;

  // The attributes of one section, already resolved; `push` turns an empty badge into none.
  struct Entry {
    SectionValue section;
    std::string title;
    std::optional<std::string> icon;
    std::optional<std::string> badge;
    std::optional<std::string> trailing_icon;
    NavTint trailing_icon_tint;
    std::optional<std::string> header_title;
    std::optional<std::string> group_key;
    NavTint icon_tint;
    std::vector<qor_core::MenuItem> menu;
  };
  void push(Entry entry);
  std::size_t size() const noexcept { return sections.size(); }
};
using NavSectionTable = SectionTable;

// One sidebar row: a header row (no section) or a section row.
struct SidebarRow {
  NavTint icon_tint;           // the table's second tint; none on a header row
  NavTint trailing_icon_tint;  // the first tint; none on a header row
  std::string id;              // "header:{group key or section key}" or "item:{section key}"
  std::string title;
  std::vector<qor_core::MenuItem> menu;  // empty on a header row
  std::optional<std::string> parent;     // the nearest header row's id above a section row
  std::optional<SectionValue> section;   // alone tells a section row from a header row
  std::optional<std::string> group;      // a header row's group key
  std::optional<std::string> icon;
  std::optional<std::string> badge;
  std::optional<std::string> trailing_icon;

  bool is_header() const noexcept { return !section; }
};

// The input of the reorder and regroup rules: per section its value, whether a group starts at
// it (a header precedes it) and that header's group key.
struct SidebarModel {
  std::vector<SectionValue> sections;
  std::vector<bool> starts;
  std::vector<std::optional<std::string>> group_keys;

  static SidebarModel from_rows(std::span<const SidebarRow> rows);
  static SidebarModel from_sections(SectionTable table);
  std::size_t size() const noexcept { return sections.size(); }
};

// The rows of a table, which is consumed. A column shorter than the sections is a programming
// error.
std::vector<SidebarRow> build_sidebar_rows(SectionTable table);

struct NavRows {
  // Whether the two row lists show the same: equal lengths, then every field of each pair, tints
  // as floating-point numbers (a NaN component differs) and menus entry by entry.
  static bool eq(std::span<const SidebarRow> a, std::span<const SidebarRow> b);
};

struct NavSections {
  // Whether the section at `index` shows differently in the two tables (title, icons, tints,
  // badge); an index past a column is a programming error.
  static bool changed_at(const SectionTable& current, const SectionTable& previous,
                         std::size_t index);
  // A copy of the first stored key equal to `key` byte for byte; none without one.
  static std::optional<std::string> contains_key(
      const qor::BorrowCell<std::vector<std::string>>& keys, std::string_view key);
};

// A sidebar row's progress as the application reports it.
struct RowProgress {
  SectionValue section;
  bool present = false;
  double fraction = 0.0;
};
// The same placed on the sidebar: the position of the first listed section with that key.
struct RowBadge {
  std::uint64_t position = 0;
  bool present = false;
  double fraction = 0.0;
  friend bool operator==(const RowBadge&, const RowBadge&) = default;
};

// Items of unlisted sections are dropped; a present fraction stays present only when finite and
// is clamped to 0..1. Items keep their order.
std::vector<RowBadge> badge_rows(std::span<const RowProgress> items,
                                 std::span<const SectionValue> sections);

}  // namespace qor_pieces
