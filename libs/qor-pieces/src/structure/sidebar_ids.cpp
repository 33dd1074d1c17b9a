#include "qor_pieces/structure/sidebar_ids.hpp"

namespace qor_pieces {

// As the program's id table declares it.
const qor_core::ElementIdDecl kSidebarRowIdDecl{"sidebar", "qor-pieces", "0.6.4", {}, 0, true};

qor_core::ElementId sidebar_row_id(std::string_view key) {
  return qor_core::encode_element_key(kSidebarRowIdDecl, key);
}

}  // namespace qor_pieces
