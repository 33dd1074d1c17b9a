// id_catalog and id_mounted: what the program declares and what the tree has shown.
#include "executor/arms.hpp"

namespace qor_script::arms {

Response id_catalog(AutomationHost& host) {
  const ElementIdCatalogResult& catalog = host.element_id_catalog();
  if (!catalog) return failure_reply(catalog.error(), false);
  return success_with_data(element_id_catalog_json(catalog.value()));
}

Response id_mounted(AutomationHost& host) {
  nlohmann::json families = nlohmann::json::array();
  for (std::string& family : host.mounted_id_families()) families.push_back(std::move(family));
  return success_with_data(std::move(families));
}

}  // namespace qor_script::arms
