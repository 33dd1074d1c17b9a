/*
 * Turns a navigation's static and dynamic section entries into one flat table and answers lookups
 * by section key. Building the table runs the dynamic groups and stores their page builders in the
 * shared state. A dynamic section's own page is therefore found only once a table has been built
 * with that section in it; until then its key falls through to the fallback or an empty page.
 */
#include <memory>

#include "nav/nav_sections.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

// Sizes to nothing and places nothing: the page of a section nothing can build.
class EmptyPageLayout final : public qor_core::Layout {
 public:
  qor_core::Size measure(qor_core::LayoutCtx&, std::span<const qor_core::NodeId>,
                         qor_core::SizeProposal) const override {
    return {0.0, 0.0};
  }
  void place(qor_core::LayoutCtx&, std::span<const qor_core::NodeId>,
             qor_core::Rect) const override {}
  std::optional<double> baseline(qor_core::LayoutCtx&, std::span<const qor_core::NodeId>, double,
                                 double) const override {
    return std::nullopt;
  }
};

class EmptyPage {
 public:
  qor_core::NodeId build(qor_core::NodeId parent) && {
    return qor_core::add_layout_node(parent, std::make_shared<const EmptyPageLayout>(), {}, 0);
  }
};

// Reads the title, badge and header title into the row, so tables can later be compared column by
// column. Without a header, both header columns stay empty.
SectionTable::Entry table_entry(const NavSection& section) {
  return {
      .section = section.value,
      .title = section.title.read(),
      .icon = section.icon,
      .badge = read_text(section.badge),
      .trailing_icon = section.trailing_icon,
      .trailing_icon_tint = section.trailing_icon_tint,
      .header_title = section.header ? std::optional(section.header->title.read()) : std::nullopt,
      .group_key = section.header ? section.header->key : std::nullopt,
      .icon_tint = section.icon_tint,
      .menu = section.row_menu,
  };
}

}  // namespace

// Rows follow entry order, with a group's sections expanded in place: a static A, a group giving B
// and C, then D yield A, B, C, D. The sections effect calls this outside `untracked`, so signals
// read by a group make it run again.
SectionTable section_index(NavSectionState& state) {
  SectionTable table;
  for (const NavSectionEntry& entry : state.sections) {
    if (const NavSection* section = std::get_if<NavSection>(&entry)) {
      table.push(table_entry(*section));
      continue;
    }
    const DynamicSections& group = std::get<DynamicSections>(entry);
    if (!group) continue;
    for (const NavSection& section : (*group)()) {
      // For a repeated key the last builder wins; a section without one leaves the stored builder
      // alone.
      if (section.page) {
        state.dynamic_pages.borrow_mut()->insert_or_assign(section.value.key(), section.page);
      }
      table.push(table_entry(section));
    }
  }
  return table;
}

// A static builder wins over a dynamic one with the same key, then comes the fallback, then the
// empty page. Builders are copied out in inner blocks so that no borrow is held while one runs,
// since building a page may reach this state again.
qor_core::AnyPiece section_by_key(const NavSectionState& state, const SectionValue& section) {
  PageBuilder dynamic;
  {
    const auto pages = state.dynamic_pages.borrow();
    if (const auto found = pages->find(section.key()); found != pages->end()) {
      dynamic = found->second;
    }
  }
  PageBuilder builder;
  {
    const auto pages = state.static_pages.borrow();
    if (const auto found = pages->find(section.key()); found != pages->end()) {
      builder = found->second;
    }
  }
  if (!builder) builder = std::move(dynamic);
  if (builder) return (*builder)();
  if (state.fallback_page) return (*state.fallback_page)(section);
  return qor_core::box_piece(EmptyPage{});
}

bool has_section(const NavSectionState& state, std::string_view key) {
  constexpr std::uint8_t kListed = 1;
  for (const NavSectionEntry& entry : state.sections) {
    if (const NavSection* section = std::get_if<NavSection>(&entry)) {
      if (section->flag == kListed && section->value.key() == key) return true;
      continue;
    }
    const DynamicSections& group = std::get<DynamicSections>(entry);
    if (!group) continue;
    // Untracked, so asking about a key does not subscribe the caller to what the group reads.
    const std::vector<NavSection> listed = qor_reactive::untracked([&] { return (*group)(); });
    for (const NavSection& section : listed) {
      if (section.flag == kListed && section.value.key() == key) return true;
    }
  }
  return false;
}

// Dynamic groups are skipped, so their keys give none.
std::optional<Source<std::string>> section_title(const NavSectionState& state,
                                                 std::string_view key) {
  for (const NavSectionEntry& entry : state.sections) {
    const NavSection* section = std::get_if<NavSection>(&entry);
    if (section && section->value.key() == key) return section->title;
  }
  return std::nullopt;
}

// Returns a copy of the first match, so the result outlives the borrow.
std::optional<SectionValue> find_section_by_key(
    const qor::BorrowCell<std::vector<SectionValue>>& sections, std::string_view key) {
  const auto listed = sections.borrow();
  for (const SectionValue& section : *listed) {
    if (section.key() == key) return section;
  }
  return std::nullopt;
}

}  // namespace qor_pieces
