/*
 * Finds the catalog entry that an element ID names and checks that the ID has the shape the entry
 * declares. The ID is split into a family and an optional key, the family is looked up, and the
 * key text is checked last. The returned pointer refers into the catalog, so the catalog must
 * outlive it.
 */
#include "qor_script_protocol/element_key.hpp"

#include <fmt/format.h>

#include "qor/element_key_text.hpp"

namespace qor_script_protocol {
namespace {

using Decoded = qor::Expected<const ElementIdCatalogEntry*>;

}  // namespace

Decoded decode_element_key(const ElementIdCatalog& catalog, std::string_view id) {
  // A "::" belongs to the name; the first other colon separates the key.
  std::size_t separator = std::string_view::npos;
  for (std::size_t k = 0; k < id.size(); ++k) {
    if (id[k] != ':') continue;
    if (k + 1 < id.size() && id[k + 1] == ':') {
      // Skips both colons of a pair, so "qor::search" has no separator while "row:a" splits at
      // index 3.
      ++k;
      continue;
    }
    separator = k;
    break;
  }
  const std::string_view prefix = id.substr(0, separator);
  const ElementIdCatalogEntry* found = nullptr;
  for (const ElementIdCatalogEntry& entry : catalog.declarations) {
    if (entry.family == prefix) {
      found = &entry;
      break;
    }
  }
  if (found == nullptr) return Decoded::failure(fmt::format("undeclared element ID {}", prefix));
  const bool has_key = separator != std::string_view::npos;
  if (found->keyed != has_key) {
    return Decoded::failure(fmt::format("element ID {} has wrong static/keyed shape", id));
  }
  if (!has_key) return found;

  // The key is decoded just to validate it; the result is the entry alone.
  auto key = qor::decode_element_key_text(id.substr(separator + 1));
  if (!key) return Decoded::failure(key.error());
  return found;
}

}  // namespace qor_script_protocol
