#pragma once
// Loom's twelve static element ids. Their declarations sit in the core's fixed table (the
// program's one catalog of ids); these accessors find them there by id.

#include <string_view>

#include "qor_core/element_ids.hpp"

namespace qorapp::ids {

// The declaration of `id` among the application's ids; panics for an id Loom does not declare.
const qor_core::ElementIdDecl& decl(std::string_view id);

inline const qor_core::ElementIdDecl& tb_delete() { return decl("tb_delete"); }
inline const qor_core::ElementIdDecl& welcome_mark() { return decl("welcome_mark"); }
inline const qor_core::ElementIdDecl& welcome_body() { return decl("welcome_body"); }
inline const qor_core::ElementIdDecl& welcome_title() { return decl("welcome_title"); }
inline const qor_core::ElementIdDecl& item_list() { return decl("item_list"); }
inline const qor_core::ElementIdDecl& tb_add() { return decl("tb_add"); }
inline const qor_core::ElementIdDecl& field_name() { return decl("field_name"); }
inline const qor_core::ElementIdDecl& field_done() { return decl("field_done"); }
inline const qor_core::ElementIdDecl& field_kind() { return decl("field_kind"); }
inline const qor_core::ElementIdDecl& field_tint() { return decl("field_tint"); }
inline const qor_core::ElementIdDecl& items_empty() { return decl("items_empty"); }
inline const qor_core::ElementIdDecl& nav() { return decl("nav"); }

}  // namespace qorapp::ids
