#pragma once
// Element ids named by steps: "item_list", "qor::search", or a keyed id "prefix:key" whose key
// is in canonical percent-encoding.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qor/expected.hpp"

namespace qor_script_protocol {

// One declared element-id family.
struct ElementIdCatalogEntry {
  std::string family;  // the whole static id, or the prefix of keyed ids
  bool keyed = false;
  std::string package;
  std::string version;
  std::vector<std::string> locations;
  friend bool operator==(const ElementIdCatalogEntry&, const ElementIdCatalogEntry&) = default;
};

// The process-wide catalog of declared element-id families.
struct ElementIdCatalog {
  std::uint32_t schema_version = 1;
  std::vector<ElementIdCatalogEntry> declarations;
  friend bool operator==(const ElementIdCatalog&, const ElementIdCatalog&) = default;
};

// The declaration `id` belongs to, after checking its shape and its key's encoding, or the
// refusal text ("undeclared element ID <prefix>", "element ID <id> has wrong static/keyed
// shape", "noncanonical element key; use percent-encoded UTF-8", "element key escapes require
// uppercase hexadecimal", "unnecessary element key escape", "element key is not UTF-8").
// The returned pointer refers into `catalog`.
qor::Expected<const ElementIdCatalogEntry*> decode_element_key(const ElementIdCatalog& catalog,
                                                               std::string_view id);

}  // namespace qor_script_protocol
