/*
 * Merges element ID declarations into one catalog sorted by ID, or fails at the first declaration
 * that contradicts an earlier one. element_id_catalog feeds it the link table's records once and
 * keeps the result. Declarations that agree on package, version and kind become one entry that
 * gathers their sites.
 */
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <utility>

#include "qor/link_table.hpp"
#include "qor_core/element_ids.hpp"

namespace qor_core {
namespace {

std::string describe(const ElementIdCatalogEntry& entry) {
  const std::string_view kind = entry.keyed ? "keyed" : "static";
  if (entry.sites.empty()) return fmt::format("{} in {} {}", kind, entry.package, entry.version);
  return fmt::format("{} in {} {} at {}", kind, entry.package, entry.version,
                     fmt::join(entry.sites, ", "));
}

}  // namespace

ElementIdCatalog collect_element_id_declarations(
    std::span<const ElementIdDecl* const> declarations) {
  std::map<std::string, ElementIdCatalogEntry, std::less<>> entries;
  for (const ElementIdDecl* declared : declarations) {
    const ElementIdDecl& decl = *declared;
    ElementIdCatalogEntry entry{
        std::string(decl.id), std::string(decl.package), std::string(decl.version), decl.keyed, {}};
    if (!decl.file.empty()) entry.sites.push_back(fmt::format("{}:{}", decl.file, decl.line));
    auto found = entries.find(decl.id);
    if (found == entries.end()) {
      // The pair builds its key before its value, so the id is copied before entry is moved from.
      entries.emplace(entry.id, std::move(entry));
      continue;
    }
    ElementIdCatalogEntry& existing = found->second;
    if (existing.keyed != entry.keyed || existing.package != entry.package ||
        existing.version != entry.version) {
      return ElementIdCatalog::failure(
          fmt::format("conflicting element ID declaration: {} ({}; {})", entry.id,
                      describe(existing), describe(entry)));
    }
    std::vector<std::string>& sites = existing.sites;
    // Sites are ordered as text, so a.cpp:10 comes before a.cpp:9. Sorting first puts equal sites
    // side by side, which unique needs to drop repeats.
    sites.insert(sites.end(), entry.sites.begin(), entry.sites.end());
    std::sort(sites.begin(), sites.end());
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
  }
  std::vector<ElementIdCatalogEntry> catalog;
  catalog.reserve(entries.size());
  for (auto& [id, entry] : entries) catalog.push_back(std::move(entry));
  return catalog;
}

std::span<const ElementIdDecl* const> element_id_declarations() {
  return qor::LinkTable<const ElementIdDecl*>::records();
}

const ElementIdCatalog& element_id_catalog() {
  // Built on the first call; a failure is kept as well and returned by later calls.
  static const ElementIdCatalog catalog =
      collect_element_id_declarations(element_id_declarations());
  return catalog;
}

}  // namespace qor_core
