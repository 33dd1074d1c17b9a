/*
 * Defines the element ids as compile-time constants and offers them in two ways: as one table for
 * the run sequence and through an accessor per id for the code that builds or focuses elements.
 * Both lead to the same objects, so an id used by a page is the very one that was declared. Adding
 * an id means a constant, a table entry and an accessor.
 */
#include "element_ids.hpp"

#include <array>
#include <string_view>

#include "app.hpp"

namespace qorapp::ids {
namespace {

constexpr std::string_view kPackage = "qor-loom";

// Fills in the package and version shared by the ids, so a change of kAppVersion reaches all these
// declarations.
constexpr qor_core::ElementIdDecl loom_id(std::string_view id) {
  return {id, kPackage, kAppVersion, {}, 0, false};
}

constexpr qor_core::ElementIdDecl kTbDelete = loom_id("tb_delete");
constexpr qor_core::ElementIdDecl kWelcomeMark = loom_id("welcome_mark");
constexpr qor_core::ElementIdDecl kWelcomeBody = loom_id("welcome_body");
constexpr qor_core::ElementIdDecl kWelcomeTitle = loom_id("welcome_title");
constexpr qor_core::ElementIdDecl kItemList = loom_id("item_list");
constexpr qor_core::ElementIdDecl kTbAdd = loom_id("tb_add");
constexpr qor_core::ElementIdDecl kFieldName = loom_id("field_name");
constexpr qor_core::ElementIdDecl kFieldDone = loom_id("field_done");
constexpr qor_core::ElementIdDecl kFieldKind = loom_id("field_kind");
constexpr qor_core::ElementIdDecl kFieldTint = loom_id("field_tint");
constexpr qor_core::ElementIdDecl kItemsEmpty = loom_id("items_empty");
constexpr qor_core::ElementIdDecl kNav = loom_id("nav");

// The size is written by hand: more pointers than 12 do not compile, but fewer would leave null
// pointers at the end.
constexpr std::array<const qor_core::ElementIdDecl*, 12> kDeclarations = {
    &kTbDelete,  &kWelcomeMark, &kWelcomeBody, &kWelcomeTitle, &kItemList,   &kTbAdd,
    &kFieldName, &kFieldDone,   &kFieldKind,   &kFieldTint,    &kItemsEmpty, &kNav,
};

}  // namespace

// The span views static storage, so it stays valid for the whole run.
std::span<const qor_core::ElementIdDecl* const> declarations() { return kDeclarations; }

const qor_core::ElementIdDecl& tb_delete() { return kTbDelete; }
const qor_core::ElementIdDecl& welcome_mark() { return kWelcomeMark; }
const qor_core::ElementIdDecl& welcome_body() { return kWelcomeBody; }
const qor_core::ElementIdDecl& welcome_title() { return kWelcomeTitle; }
const qor_core::ElementIdDecl& item_list() { return kItemList; }
const qor_core::ElementIdDecl& tb_add() { return kTbAdd; }
const qor_core::ElementIdDecl& field_name() { return kFieldName; }
const qor_core::ElementIdDecl& field_done() { return kFieldDone; }
const qor_core::ElementIdDecl& field_kind() { return kFieldKind; }
const qor_core::ElementIdDecl& field_tint() { return kFieldTint; }
const qor_core::ElementIdDecl& items_empty() { return kItemsEmpty; }
const qor_core::ElementIdDecl& nav() { return kNav; }

}  // namespace qorapp::ids
