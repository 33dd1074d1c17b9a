// The process-wide catalog of declared element-id families, copied once from the program's
// declarations, and its JSON form.
#include <utility>

#include "executor/executor.hpp"
#include "qor_core/element_ids.hpp"

namespace qor_script {
namespace {

// A conflict among the declarations passes through as this result's failure with its text
// unchanged. Otherwise the entries are copied in the order given.
ElementIdCatalogResult build_catalog() {
  const qor_core::ElementIdCatalog& declared = qor_core::element_id_catalog();
  if (!declared) return ElementIdCatalogResult::failure(declared.error());
  qor_script_protocol::ElementIdCatalog catalog;
  catalog.declarations.reserve(declared.value().size());
  for (const qor_core::ElementIdCatalogEntry& entry : declared.value()) {
    // Matched by position: the declared id becomes the family and the sites become the locations.
    catalog.declarations.push_back(
        {entry.id, entry.keyed, entry.package, entry.version, entry.sites});
  }
  return catalog;
}

}  // namespace

const ElementIdCatalogResult& element_id_catalog() {
  // Built by the first caller while concurrent callers wait. A failure is kept as well, so later
  // calls get the same error without another attempt.
  static const ElementIdCatalogResult catalog = build_catalog();
  return catalog;
}

nlohmann::json element_id_catalog_json(const qor_script_protocol::ElementIdCatalog& catalog) {
  // An explicit array keeps an empty catalog as [] where a default JSON value would stay null.
  nlohmann::json declarations = nlohmann::json::array();
  for (const qor_script_protocol::ElementIdCatalogEntry& entry : catalog.declarations) {
    declarations.push_back({{"family", entry.family},
                            {"keyed", entry.keyed},
                            {"locations", entry.locations},
                            {"package", entry.package},
                            {"version", entry.version}});
  }
  return {{"declarations", std::move(declarations)}, {"schema_version", catalog.schema_version}};
}

}  // namespace qor_script
