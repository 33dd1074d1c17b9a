// The program's link-time tables as the composition root installs them: every contribution, in
// table order.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "qor/link_table.hpp"
#include "qor_app/run.hpp"
#include "qor_contract/renderer_registration.hpp"
#include "qor_core/autodrive.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_piece_settings/element_ids.hpp"
#include "qor_pieces/link_tables.hpp"
#include "qor_pieces/menus/menu_panel.hpp"
#include "qor_pieces/structure/sidebar_ids.hpp"

namespace link_tables_test {
namespace {

using qor_contract::RegistrationFn;
using qor_core::ElementIdDecl;

// The ids of the application the tests compose: what a program hands to qor_app::run.
constexpr ElementIdDecl kNotesList{"notes_list", "notes-app", "1.2.0", {}, 0, false};
// The last field is what sets this one apart from kNotesList. It marks the id as keyed, so the
// catalog test below finds note_title among its keyed ids and notes_list nowhere in that list.
constexpr ElementIdDecl kNoteTitle{"note_title", "notes-app", "1.2.0", {}, 0, true};
// The table is handed pointers, and a test below compares one of them with the address of
// kNotesList, so these declarations need static storage. Their order here is the order expected at
// the head of the declared ids.
constexpr std::array<const ElementIdDecl*, 2> kApplicationIds = {&kNotesList, &kNoteTitle};

TEST(LinkTables, TheCompositionInstallsTheNineRenderersSettingsFirst) {
  // Each test installs the composition itself, so it passes alone as well as after the others in
  // one process. That relies on a repeated installation adding nothing.
  qor_app::install_composition(kApplicationIds);
  qor_app::install_composition({});  // a second composition changes nothing
  std::vector<std::string_view> kinds;
  // A record is a function that returns a registration, so it is called to learn the kind. The
  // views are kept after the call, so each kind must refer to storage that outlives the returned
  // registration.
  for (RegistrationFn entry : qor::LinkTable<RegistrationFn>::records()) {
    kinds.push_back(entry().kind);
  }
  // The whole sequence is compared, so a missing, repeated or reordered renderer fails here. Had
  // the second installation appended its entries, the three settings kinds and six piece kinds
  // would show up twice.
  EXPECT_EQ(kinds,
            (std::vector<std::string_view>{
                "qor-piece-settings.row", "qor-piece-settings.panel", "qor-piece-settings.slot",
                "qor.piece.combobox", "qor.piece.colorpicker", "qor.piece.searchfield",
                "qor.piece.stepper", "qor.piece.datepicker", "qor.piece.timepicker"}));
  // The registry is built from the installed contributions and must keep an entry for each of the
  // nine kinds, with none lost or merged on the way.
  const qor_contract::RendererRegistry registry = qor_contract::build_renderer_registry();
  EXPECT_EQ(registry.size(), 9U);
}

// QOR_AUTODRIVE's posted task finds its runner among the run hooks.
TEST(LinkTables, TheCompositionInstallsTheAutodriveRunner) {
  qor_app::install_composition(kApplicationIds);
  // Comparing function addresses shows that the hook is this very runner, without having to run a
  // script.
  EXPECT_EQ(qor_core::run_hooks().run_autodrive, &qor_core::run_autodrive);
}

// Checks order, grouping, identity and the catalog made from the declarations. The application's
// ids come first, then those of the settings package, then those of the pieces.
TEST(LinkTables, TheCompositionDeclaresTheProgramsElementIdsInTableOrder) {
  qor_app::install_composition(kApplicationIds);
  const std::span<const ElementIdDecl* const> declared = qor_core::element_id_declarations();
  std::vector<std::string_view> ids;
  std::vector<std::string_view> packages;
  for (const ElementIdDecl* decl : declared) {
    ids.push_back(decl->id);
    // A package is added only where it differs from the one before, so a run of equal names
    // collapses to one. Declarations ordered a, a, b, a would give a, b, a, so three names in the
    // result also prove that no package's ids are split up.
    if (packages.empty() || packages.back() != decl->package) packages.push_back(decl->package);
  }
  // Repeated ids stay in this list, since the table holds declarations and not unique names:
  // pref_value, for one, stands at indexes 2 and 10.
  EXPECT_EQ(ids, (std::vector<std::string_view>{"notes_list",
                                                "note_title",
                                                "pref_value",
                                                "about_name",
                                                "about_tagline",
                                                "about_privacy",
                                                "about_copyright",
                                                "about_page",
                                                "about_version",
                                                "settings_about",
                                                "pref_value",
                                                "language_picker",
                                                "theme_picker",
                                                "pref_decrement",
                                                "pref_increment",
                                                "settings_done",
                                                "settings_stack",
                                                "settings_root",
                                                "prefs_group",
                                                "prefs_nav",
                                                "about_link",
                                                "prefs_group",
                                                "about_done",
                                                "pref",
                                                "sidebar",
                                                "sidebar",
                                                "qor_inspector_done",
                                                "nav_reorder_list",
                                                "nav_menu",
                                                "nav_reorder_list",
                                                "nav_sections",
                                                "qor::search",
                                                "qor::search",
                                                "qor_menu_item",
                                                "document_tab",
                                                "document_close",
                                                "document_new",
                                                "document_strip",
                                                "qor::sidebar_toggle",
                                                "qor_split_divider",
                                                "stepper_decrement",
                                                "stepper_increment",
                                                "stepper",
                                                "color_picker_presets",
                                                "color_picker_shade",
                                                "color_picker",
                                                "color_picker_opacity",
                                                "color_picker_cancel",
                                                "color_picker_panel",
                                                "color_picker_done",
                                                "color_picker_value",
                                                "color_picker_hue"}));
  EXPECT_EQ(packages,
            (std::vector<std::string_view>{"notes-app", "qor-piece-settings", "qor-pieces"}));
  // The ids pieces carry point into the table itself.
  ASSERT_EQ(declared.size(), 52U);
  // The indexes are positions in the list above, counted from zero, so a declaration added or
  // moved earlier shifts them. The size assertion before them ends the test rather than let a
  // shorter table be read past its end.
  EXPECT_EQ(declared[0], &kNotesList);
  EXPECT_EQ(declared[12], &qor_piece_settings::kThemePickerIdDecl);
  EXPECT_EQ(declared[23], &qor_piece_settings::kPrefIdDecl);
  // The id "sidebar" is declared at 24 and again at 25, so its text cannot tell the two apart. The
  // address shows that the row's declaration is the first.
  EXPECT_EQ(declared[24], &qor_pieces::kSidebarRowIdDecl);
  EXPECT_EQ(declared[33], &qor_pieces::kMenuItemIdDecl);
  EXPECT_EQ(declared[38], &qor_pieces::kSidebarToggleIdDecl);

  // The catalog is a result that may hold an error instead of entries. The assertion stops the
  // test with that error before value() is used.
  const qor_core::ElementIdCatalog& catalog = qor_core::element_id_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  std::vector<std::string> keyed;
  for (const qor_core::ElementIdCatalogEntry& entry : catalog.value()) {
    if (entry.keyed) keyed.push_back(entry.id);
  }
  // The 52 declarations hold five ids twice: pref_value, prefs_group, sidebar, nav_reorder_list
  // and qor::search. Each pair makes one entry, hence 52 - 5 = 47.
  EXPECT_EQ(catalog.value().size(), 47U) << "five ids are declared twice";
  // The catalog is in alphabetical order, not table order: document_tab is declared before
  // document_close but comes after document_strip here. An id declared twice, such as pref_value,
  // is listed once.
  EXPECT_EQ(keyed, (std::vector<std::string>{"about_link", "document_close", "document_new",
                                             "document_strip", "document_tab", "note_title", "pref",
                                             "pref_decrement", "pref_increment", "pref_value",
                                             "prefs_group", "qor_menu_item", "sidebar",
                                             "stepper_decrement", "stepper_increment"}));
}

}  // namespace
}  // namespace link_tables_test
