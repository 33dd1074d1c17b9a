#pragma once
// Declares a sample application's element ids for tests that use the program's own catalog, as
// the composition root does for a real run. Once per process, so the binary also runs directly.

#include <array>
#include <mutex>
#include <span>

#include "qor/link_table.hpp"
#include "qor_core/element_ids.hpp"

namespace qor_script_test {

inline constexpr qor_core::ElementIdDecl kItemListIdDecl{"item_list", "sample-app", "0.5.0", {},
                                                         0,           false};
inline constexpr qor_core::ElementIdDecl kItemsEmptyIdDecl{
    "items_empty", "sample-app", "0.5.0", {}, 0, false};
inline constexpr qor_core::ElementIdDecl kAddIdDecl{"tb_add", "sample-app", "0.5.0", {}, 0, false};
inline constexpr std::array<const qor_core::ElementIdDecl*, 3> kApplicationIdDecls = {
    &kItemListIdDecl, &kItemsEmptyIdDecl, &kAddIdDecl};

inline void declare_application_ids() {
  static std::once_flag declared;
  std::call_once(declared, [] {
    qor::LinkTable<const qor_core::ElementIdDecl*>::install(
        {+[]() -> std::span<const qor_core::ElementIdDecl* const> { return kApplicationIdDecls; }});
  });
}

}  // namespace qor_script_test
