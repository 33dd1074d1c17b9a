#pragma once
// The element-id declarations of components not in this tree yet, contributed to the program's
// declaration table by the composition root in their place.

#include <span>

#include "qor_core/element_ids.hpp"

namespace qor_core {

// The application's twelve ids, "tb_delete" to "nav".
std::span<const ElementIdDecl* const> pending_application_element_ids();

}  // namespace qor_core
