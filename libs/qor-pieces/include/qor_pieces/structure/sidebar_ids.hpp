#pragma once
// The element ids of sidebar rows: "sidebar:" and the row's key text, percent-encoded as keyed
// ids are (a blank becomes "%20"). Rows that follow a key signal use the declaration with
// `Decorated::keyed_id`.

#include <string_view>

#include "qor_core/element_ids.hpp"

namespace qor_pieces {

extern const qor_core::ElementIdDecl kSidebarRowIdDecl;

qor_core::ElementId sidebar_row_id(std::string_view key);

}  // namespace qor_pieces
