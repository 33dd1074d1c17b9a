/*
 * Chained setters for a `Nav`: each takes the temporary, moves its argument in and hands the view
 * back by move; sections append in call order, while the other options overwrite an earlier value.
 */
#include "qor_pieces/nav/nav.hpp"

namespace qor_pieces {

Nav Nav::with_sections(std::vector<std::optional<NavSection>> added) && {
  for (std::optional<NavSection>& section : added) {
    // Empty entries are skipped, so a caller can list a conditional section inline.
    if (section) sections.emplace_back(std::in_place_index<0>, std::move(*section));
  }
  return std::move(*this);
}

Nav Nav::dynamic_sections(DynamicSections group) && {
  sections.emplace_back(std::in_place_index<1>, std::move(group));
  return std::move(*this);
}

Nav Nav::persist_under(std::string key) && {
  persist_key = std::move(key);
  return std::move(*this);
}

Nav Nav::searchable(NavSearchOptions options) && {
  search = std::move(options);
  return std::move(*this);
}

Nav Nav::content_list(NavContentList list) && {
  content_list_parts = std::move(list);
  return std::move(*this);
}

Nav Nav::arrangement(ReorderSpec spec) && {
  reorder = std::move(spec);
  return std::move(*this);
}

}  // namespace qor_pieces
