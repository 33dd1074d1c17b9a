// The framework's own catalog, compiled into the program.

#include <array>

#include "qor_localization/bundle.hpp"
#include "qor_localization/core_catalogs.hpp"

namespace qor_localization {

// Pairs seven locale tags with their FTL texts in a static array filled on the first call, so the
// returned span refers to storage that outlives the call.
std::span<const CatalogPair> core_catalog_pairs() {
  static const std::array<CatalogPair, 7> pairs = {{
      {"en", catalogs::en_ftl()},
      {"fr", catalogs::fr_ftl()},
      {"es", catalogs::es_ftl()},
      {"de", catalogs::de_ftl()},
      {"ja", catalogs::ja_ftl()},
      {"zh", catalogs::zh_ftl()},
      {"ar", catalogs::ar_ftl()},
  }};
  return pairs;
}

}  // namespace qor_localization
