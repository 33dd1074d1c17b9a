#pragma once
// Loom's twelve static element ids, declared by Loom and handed to the run sequence, which puts
// them first in the program's declaration table.

#include <span>

#include "qor_core/element_ids.hpp"

namespace qorapp::ids {

// All twelve in table order, "tb_delete" to "nav": what Loom hands to qor_app::run.
std::span<const qor_core::ElementIdDecl* const> declarations();

const qor_core::ElementIdDecl& tb_delete();
const qor_core::ElementIdDecl& welcome_mark();
const qor_core::ElementIdDecl& welcome_body();
const qor_core::ElementIdDecl& welcome_title();
const qor_core::ElementIdDecl& item_list();
const qor_core::ElementIdDecl& tb_add();
const qor_core::ElementIdDecl& field_name();
const qor_core::ElementIdDecl& field_done();
const qor_core::ElementIdDecl& field_kind();
const qor_core::ElementIdDecl& field_tint();
const qor_core::ElementIdDecl& items_empty();
const qor_core::ElementIdDecl& nav();

}  // namespace qorapp::ids
