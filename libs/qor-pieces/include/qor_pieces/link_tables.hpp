#pragma once
// What the pieces contribute to the program's link-time tables.

#include <span>

#include "qor_core/element_ids.hpp"

namespace qor_pieces {

// The pieces' element-id declarations, in table order: "sidebar" to "color_picker_hue". The ids
// of pieces not built yet are declared already, so automation knows every id the program shows.
std::span<const qor_core::ElementIdDecl* const> element_id_declarations();

// The sidebar toggle of the toolbar, "qor::sidebar_toggle".
extern const qor_core::ElementIdDecl kSidebarToggleIdDecl;
// The split view's sidebar: a menu, a reorderable list or menu, a tree.
extern const qor_core::ElementIdDecl kNavMenuIdDecl;
extern const qor_core::ElementIdDecl kNavReorderListIdDecl;
extern const qor_core::ElementIdDecl kNavSectionsIdDecl;

}  // namespace qor_pieces
