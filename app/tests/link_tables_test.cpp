// What Loom runs with: its own twelve ids first in the program's table, then the framework's.
#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "element_ids.hpp"
#include "qor/link_table.hpp"
#include "qor_app/run.hpp"
#include "qor_contract/renderer_registration.hpp"
#include "qor_core/conformance_records.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_piece_settings/settings_records.hpp"

namespace link_tables_test {
namespace {

TEST(LoomLinkTables, TwelveOfTheSixtyTwoIdsAreLoomsAndTheRenderersAreTheFrameworks) {
  // Installs Loom's declarations before anything reads the table; the counts and positions checked
  // below depend on this call coming first.
  qor_app::install_composition(qorapp::ids::declarations());
  const auto declared = qor_core::element_id_declarations();
  // A wrong size ends the test here, so the fixed index 6 used further down stays in range.
  ASSERT_EQ(declared.size(), 62u);
  std::vector<std::string_view> loom;
  for (const qor_core::ElementIdDecl* decl : declared) {
    if (decl->package != "qor-loom") continue;
    EXPECT_EQ(decl->version, "0.5.0") << decl->id;
    EXPECT_FALSE(decl->keyed) << decl->id;
    loom.push_back(decl->id);
  }
  // Vector equality compares order as well as content, so moving an id within Loom's table fails
  // here even when all twelve are present.
  EXPECT_EQ(loom,
            (std::vector<std::string_view>{
                "tb_delete", "welcome_mark", "welcome_body", "welcome_title", "item_list", "tb_add",
                "field_name", "field_done", "field_kind", "field_tint", "items_empty", "nav"}));
  // The pages carry the table's own records.
  EXPECT_EQ(&qorapp::ids::field_name(), declared[6]);
  // Compares addresses, not contents: an equal copy of a record would fail. Counting from 0,
  // field_name is seventh in the list above, hence index 6.
  EXPECT_EQ(declared.front(), qorapp::ids::declarations().front());

  // The catalogue automation reads holds them, merged with the framework's without conflict.
  const qor_core::ElementIdCatalog& catalog = qor_core::element_id_catalog();
  // Stops on a failed merge, before value() is read.
  ASSERT_TRUE(catalog) << catalog.error();
  std::size_t in_catalogue = 0;
  for (const qor_core::ElementIdCatalogEntry& entry : catalog.value()) {
    if (entry.package == "qor-loom") ++in_catalogue;
  }
  EXPECT_EQ(in_catalogue, 12u);

  std::vector<std::string_view> kinds;
  // Each record is a function; calling it yields the registration whose kind is collected, in
  // table order.
  for (qor_contract::RegistrationFn entry :
       qor::LinkTable<qor_contract::RegistrationFn>::records()) {
    kinds.push_back(entry().kind);
  }
  // The count and the two ends are pinned; the seven kinds between them are not named.
  EXPECT_EQ(kinds.size(), 9u);
  EXPECT_EQ(kinds.front(), "qor-piece-settings.row");
  EXPECT_EQ(kinds.back(), "qor.piece.timepicker");
  EXPECT_TRUE(qor::LinkTable<const qor_piece_settings::SettingsProvider*>::records().empty());
  EXPECT_TRUE(qor::LinkTable<qor_core::ConformanceRegistration>::records().empty());
}

}  // namespace
}  // namespace link_tables_test
