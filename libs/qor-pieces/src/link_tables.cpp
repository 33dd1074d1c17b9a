// The pieces' element-id declarations in their fixed order; the pieces that carry an id link to
// its declaration here or beside their own code.
#include "qor_pieces/link_tables.hpp"

#include <array>

#include "qor_pieces/menus/menu_panel.hpp"
#include "qor_pieces/structure/sidebar_ids.hpp"

namespace qor_pieces {
namespace {

// Fills in the fields the declarations have in common, leaving the id and the keyed flag to the
// caller. The id is passed as a view, so its characters must outlive the declaration; the string
// literals used here do.
constexpr qor_core::ElementIdDecl declared(std::string_view id, bool keyed) {
  return {id, "qor-pieces", "0.6.4", {}, 0, keyed};
}
// Names for the flag, so that a declaration does not end in a bare true or false.
constexpr bool kKeyed = true;
constexpr bool kStatic = false;

// Ids declared at two places of the pieces appear twice.
constexpr qor_core::ElementIdDecl kSidebarSection = declared("sidebar", kKeyed);
constexpr qor_core::ElementIdDecl kInspectorDone = declared("qor_inspector_done", kStatic);
// A reference, not a copy: the table below then holds the address of the very object that other
// code links to. Binding it needs only that address, so the definition may come later in the file.
constexpr const qor_core::ElementIdDecl& kNavReorderList = kNavReorderListIdDecl;
constexpr const qor_core::ElementIdDecl& kNavMenu = kNavMenuIdDecl;
// Has the same id text as the reorder list above but is an object of its own, so the table lists
// the id twice.
constexpr qor_core::ElementIdDecl kNavReorderSheet = declared("nav_reorder_list", kStatic);
constexpr const qor_core::ElementIdDecl& kNavSections = kNavSectionsIdDecl;
constexpr qor_core::ElementIdDecl kSearch = declared("qor::search", kStatic);
// Equal to the search declaration before it, and kept separate for the second place that declares
// the id.
constexpr qor_core::ElementIdDecl kSearchField = declared("qor::search", kStatic);
constexpr qor_core::ElementIdDecl kDocumentTab = declared("document_tab", kKeyed);
constexpr qor_core::ElementIdDecl kDocumentClose = declared("document_close", kKeyed);
constexpr qor_core::ElementIdDecl kDocumentNew = declared("document_new", kKeyed);
constexpr qor_core::ElementIdDecl kDocumentStrip = declared("document_strip", kKeyed);
constexpr qor_core::ElementIdDecl kSplitDivider = declared("qor_split_divider", kStatic);
constexpr qor_core::ElementIdDecl kStepperDecrement = declared("stepper_decrement", kKeyed);
constexpr qor_core::ElementIdDecl kStepperIncrement = declared("stepper_increment", kKeyed);
// Static, while its two buttons above are keyed.
constexpr qor_core::ElementIdDecl kStepper = declared("stepper", kStatic);
constexpr qor_core::ElementIdDecl kColorPresets = declared("color_picker_presets", kStatic);
constexpr qor_core::ElementIdDecl kColorShade = declared("color_picker_shade", kStatic);
constexpr qor_core::ElementIdDecl kColorPicker = declared("color_picker", kStatic);
constexpr qor_core::ElementIdDecl kColorOpacity = declared("color_picker_opacity", kStatic);
constexpr qor_core::ElementIdDecl kColorCancel = declared("color_picker_cancel", kStatic);
constexpr qor_core::ElementIdDecl kColorPanel = declared("color_picker_panel", kStatic);
constexpr qor_core::ElementIdDecl kColorDone = declared("color_picker_done", kStatic);
constexpr qor_core::ElementIdDecl kColorValue = declared("color_picker_value", kStatic);
constexpr qor_core::ElementIdDecl kColorHue = declared("color_picker_hue", kStatic);

// The order of the entries is the order callers see. The size is written out: an entry added
// without raising 28 does not compile, while one removed without lowering it leaves a null pointer
// at the end.
constexpr std::array<const qor_core::ElementIdDecl*, 28> kDeclarations = {
    &kSidebarRowIdDecl, &kSidebarSection,   &kInspectorDone,
    &kNavReorderList,   &kNavMenu,          &kNavReorderSheet,
    &kNavSections,      &kSearch,           &kSearchField,
    &kMenuItemIdDecl,   &kDocumentTab,      &kDocumentClose,
    &kDocumentNew,      &kDocumentStrip,    &kSidebarToggleIdDecl,
    &kSplitDivider,     &kStepperDecrement, &kStepperIncrement,
    &kStepper,          &kColorPresets,     &kColorShade,
    &kColorPicker,      &kColorOpacity,     &kColorCancel,
    &kColorPanel,       &kColorDone,        &kColorValue,
    &kColorHue,
};

}  // namespace

// These four are defined outside the unnamed namespace so that the pieces using them can link to
// them. Their initialisers are constant expressions, so they are ready before any code runs at
// start-up.
const qor_core::ElementIdDecl kSidebarToggleIdDecl = declared("qor::sidebar_toggle", kStatic);
const qor_core::ElementIdDecl kNavReorderListIdDecl = declared("nav_reorder_list", kStatic);
const qor_core::ElementIdDecl kNavMenuIdDecl = declared("nav_menu", kStatic);
const qor_core::ElementIdDecl kNavSectionsIdDecl = declared("nav_sections", kStatic);

// The span views the static table, so it stays valid for the whole run and the caller owns
// nothing.
std::span<const qor_core::ElementIdDecl* const> element_id_declarations() { return kDeclarations; }

}  // namespace qor_pieces
