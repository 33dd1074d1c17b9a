// The description Loom hands to the run sequence.
#include <utility>

#include "app.hpp"
#include "qor_localization/localization.hpp"
#include "qorapp/catalogs.hpp"
#include "qorapp/images.hpp"

namespace qorapp {

std::vector<qor_localization::CatalogPair> app_catalogs() {
  return {{"en", en_ftl()}, {"fr", fr_ftl()}};
}

std::string app_title() { return qor_localization::tr("app_title"); }

qor_core::AppDescription build_app_description() {
  qor_core::AppDescription description = qor_core::AppDescription{}.with_version(kAppVersion);
  description.app_id = std::string(kAppId);
  description.icon = std::string(kAppIcon);
  description.name = std::string(kAppName);
  description.min_size = std::pair{320.0, 400.0};
  description.width = 960;
  description.height = 640;
  description.source_language = "en";
  for (const auto& [tag, ftl] : app_catalogs()) {
    description.catalogs.emplace_back(std::string(tag), std::string(ftl));
  }
  // Loom's pictures are compiled in, so the one executable draws them wherever it is copied.
  for (const auto& [file, bytes] : images::embedded_files()) {
    description.images.emplace_back(std::string(file), bytes);
  }
  description.title_fn = qor::share_fn<std::string()>(&app_title);
  return description;
}

}  // namespace qorapp
