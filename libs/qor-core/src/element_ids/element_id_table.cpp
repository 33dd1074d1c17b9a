// The program's element-id declarations, in table order. Ids declared twice by one package with
// the same version and kind are merged by the catalog.
#include <array>

#include "qor_core/element_ids.hpp"

namespace qor_core {
namespace {

// Name and version travel together, so the rows of one package cannot disagree about its version.
struct Package {
  std::string_view name;
  std::string_view version;
};

constexpr Package kLoom{"qor-loom", "0.5.0"};
constexpr Package kSettings{"qor-piece-settings", "0.6.4"};
constexpr Package kPieces{"qor-pieces", "0.6.4"};
// Names for the bool in Row, so that a row states its kind instead of a bare true or false.
constexpr bool kKeyed = true;
constexpr bool kStatic = false;

// The part of a declaration that varies from row to row; make_declarations supplies the rest.
struct Row {
  std::string_view id;
  Package package;
  bool keyed;
};

// The 62 rows name 57 ids: pref_value, prefs_group, sidebar, nav_reorder_list and qor::search each
// appear twice. Repeated rows must keep the same package, version and kind, because the catalog
// treats a difference as a conflict. The size is written by hand and has to follow the list: one
// row too many does not compile, while one too few compiles and leaves a row with an empty id at
// the end.
constexpr std::array<Row, 62> kRows{{
    {"tb_delete", kLoom, kStatic},
    {"welcome_mark", kLoom, kStatic},
    {"welcome_body", kLoom, kStatic},
    {"welcome_title", kLoom, kStatic},
    {"item_list", kLoom, kStatic},
    {"tb_add", kLoom, kStatic},
    {"field_name", kLoom, kStatic},
    {"field_done", kLoom, kStatic},
    {"field_kind", kLoom, kStatic},
    {"field_tint", kLoom, kStatic},
    {"items_empty", kLoom, kStatic},
    {"nav", kLoom, kStatic},
    {"pref_value", kSettings, kKeyed},
    {"about_name", kSettings, kStatic},
    {"about_tagline", kSettings, kStatic},
    {"about_privacy", kSettings, kStatic},
    {"about_copyright", kSettings, kStatic},
    {"about_page", kSettings, kStatic},
    {"about_version", kSettings, kStatic},
    {"settings_about", kSettings, kStatic},
    {"pref_value", kSettings, kKeyed},
    {"language_picker", kSettings, kStatic},
    {"theme_picker", kSettings, kStatic},
    {"pref_decrement", kSettings, kKeyed},
    {"pref_increment", kSettings, kKeyed},
    {"settings_done", kSettings, kStatic},
    {"settings_stack", kSettings, kStatic},
    {"settings_root", kSettings, kStatic},
    {"prefs_group", kSettings, kKeyed},
    {"prefs_nav", kSettings, kStatic},
    {"about_link", kSettings, kKeyed},
    {"prefs_group", kSettings, kKeyed},
    {"about_done", kSettings, kStatic},
    {"pref", kSettings, kKeyed},
    {"sidebar", kPieces, kKeyed},
    {"sidebar", kPieces, kKeyed},
    {"qor_inspector_done", kPieces, kStatic},
    {"nav_reorder_list", kPieces, kStatic},
    {"nav_menu", kPieces, kStatic},
    {"nav_reorder_list", kPieces, kStatic},
    {"nav_sections", kPieces, kStatic},
    {"qor::search", kPieces, kStatic},
    {"qor::search", kPieces, kStatic},
    {"qor_menu_item", kPieces, kKeyed},
    {"document_tab", kPieces, kKeyed},
    {"document_close", kPieces, kKeyed},
    {"document_new", kPieces, kKeyed},
    {"document_strip", kPieces, kKeyed},
    {"qor::sidebar_toggle", kPieces, kStatic},
    {"qor_split_divider", kPieces, kStatic},
    {"stepper_decrement", kPieces, kKeyed},
    {"stepper_increment", kPieces, kKeyed},
    {"stepper", kPieces, kStatic},
    {"color_picker_presets", kPieces, kStatic},
    {"color_picker_shade", kPieces, kStatic},
    {"color_picker", kPieces, kStatic},
    {"color_picker_opacity", kPieces, kStatic},
    {"color_picker_cancel", kPieces, kStatic},
    {"color_picker_panel", kPieces, kStatic},
    {"color_picker_done", kPieces, kStatic},
    {"color_picker_value", kPieces, kStatic},
    {"color_picker_hue", kPieces, kStatic},
}};

constexpr std::array<ElementIdDecl, kRows.size()> make_declarations() {
  std::array<ElementIdDecl, kRows.size()> declarations{};
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const Row& row = kRows[i];
    declarations[i] =
        ElementIdDecl{row.id, row.package.name, row.package.version, {}, 0, row.keyed};
  }
  return declarations;
}

// The span handed out below views this array, so it needs static storage. Being constexpr, it is
// filled before any dynamic initializer could ask for it.
constexpr std::array<ElementIdDecl, kRows.size()> kDeclarations = make_declarations();

}  // namespace

std::span<const ElementIdDecl> element_id_declarations() { return kDeclarations; }

}  // namespace qor_core
