#include "element_ids.hpp"

#include "qor/panic.hpp"
#include "qor_core/pending_element_ids.hpp"

namespace qorapp::ids {

const qor_core::ElementIdDecl& decl(std::string_view id) {
  for (const qor_core::ElementIdDecl* entry : qor_core::pending_application_element_ids()) {
    if (entry->id == id) return *entry;
  }
  qor::panic("qor-loom: no element id declaration `{}`", id);
}

}  // namespace qorapp::ids
