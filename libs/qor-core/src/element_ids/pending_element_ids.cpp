// The element-id declarations of the application, in table order. Until the application is in
// this tree and contributes its own, they are declared here, so the program's catalog already
// holds its final records.
#include "qor_core/pending_element_ids.hpp"

#include <array>

namespace qor_core {
namespace {

constexpr ElementIdDecl application(std::string_view id) {
  return {id, "qor-loom", "0.5.0", {}, 0, false};
}

constexpr ElementIdDecl kTbDelete = application("tb_delete");
constexpr ElementIdDecl kWelcomeMark = application("welcome_mark");
constexpr ElementIdDecl kWelcomeBody = application("welcome_body");
constexpr ElementIdDecl kWelcomeTitle = application("welcome_title");
constexpr ElementIdDecl kItemList = application("item_list");
constexpr ElementIdDecl kTbAdd = application("tb_add");
constexpr ElementIdDecl kFieldName = application("field_name");
constexpr ElementIdDecl kFieldDone = application("field_done");
constexpr ElementIdDecl kFieldKind = application("field_kind");
constexpr ElementIdDecl kFieldTint = application("field_tint");
constexpr ElementIdDecl kItemsEmpty = application("items_empty");
constexpr ElementIdDecl kNav = application("nav");

constexpr std::array<const ElementIdDecl*, 12> kApplication = {
    &kTbDelete,  &kWelcomeMark, &kWelcomeBody, &kWelcomeTitle, &kItemList,   &kTbAdd,
    &kFieldName, &kFieldDone,   &kFieldKind,   &kFieldTint,    &kItemsEmpty, &kNav,
};

}  // namespace

std::span<const ElementIdDecl* const> pending_application_element_ids() { return kApplication; }

}  // namespace qor_core
