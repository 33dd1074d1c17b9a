#pragma once
// What the build of a nav and the lookups after it share: the section entries and the page
// builders found for them, and the lookups of a section's row, page and title. Main thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/nav/nav_scope.hpp"
#include "qor_pieces/nav/section_value.hpp"
#include "qor_pieces/nav/sidebar_rows.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

struct NavSectionState {
  using PageMap = SectionPageMap;

  std::vector<NavSectionEntry> sections;
  qor::BorrowCell<PageMap> static_pages;   // the static sections' builders, by key
  qor::BorrowCell<PageMap> dynamic_pages;  // filled by `section_index`; only grows
  qor::SharedFn<qor_core::AnyPiece(const SectionValue&)> fallback_page;
};

// The section table of the state's current entries: static sections in place, each dynamic
// group expanded in place. Titles, badges and header titles are resolved in the caller's
// tracking context; the page builders of dynamic sections go into the dynamic page map.
SectionTable section_index(NavSectionState& state);
// The page of a section: its static builder, else the dynamic one, else the fallback, else an
// empty layout node.
qor_core::AnyPiece section_by_key(const NavSectionState& state, const SectionValue& section);
// Whether `key` names a listed section whose flag byte is 1.
bool has_section(const NavSectionState& state, std::string_view key);
// The title (unresolved) of the first static section with this key.
std::optional<Source<std::string>> section_title(const NavSectionState& state,
                                                 std::string_view key);

}  // namespace qor_pieces
