#pragma once
// Declares the application's element ids for tests that use the program's own catalog, as the
// composition root does for a real run. Once per process, so the binary also runs directly.

#include <mutex>

#include "qor/link_table.hpp"
#include "qor_core/pending_element_ids.hpp"

namespace qor_script_test {

inline void declare_application_ids() {
  static std::once_flag declared;
  std::call_once(declared, [] {
    qor::LinkTable<const qor_core::ElementIdDecl*>::install(
        {&qor_core::pending_application_element_ids});
  });
}

}  // namespace qor_script_test
