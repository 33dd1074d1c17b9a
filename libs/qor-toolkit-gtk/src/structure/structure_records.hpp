#pragma once

// What creation of the structural kinds records per widget: page containers and their pages,
// navigation pages and menus, pane roles, the widgets Escape dismisses and the key turns of
// windows. Per thread; built on
// first use and torn down with the thread's state (access after teardown panics). Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/subject_records.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "structure/page_container.hpp"

namespace qor_toolkit_gtk {

struct NavMenuRecord;  // laid out by nav_menu.hpp

struct StructureRecords {
  static constexpr const char* kSlotName = "structure records";

  qor_contract::ObjectRecords<std::shared_ptr<NavPageRecord>> nav_pages{
      "qor-backend-nav-pages", qor_contract::OnUnmount::keep};
  qor_contract::WidgetRecords<qor_contract::Marker> escape_dismissable{
      "qor-structure-escape-dismissable", qor_contract::OnUnmount::forget};
  qor_contract::ObjectRecords<std::shared_ptr<PageContainer>> containers{
      "qor-backend-containers", qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<std::uint8_t> pane_roles{"qor-backend-pane-roles",
                                                       qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<qor_core::GRef<GObject>> page_widgets{"qor-backend-page-widgets",
                                                                    qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<std::shared_ptr<NavMenuRecord>> nav_menus{
      "qor-backend-nav-menus", qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<std::vector<std::optional<std::string>>> row_headers{
      "qor-backend-row-headers", qor_contract::OnUnmount::keep};
  // A tab page's cell -> the section key it shows.
  qor_contract::ObjectRecords<std::string> tab_page_keys{"qor-structure-tab-page-keys",
                                                         qor_contract::OnUnmount::keep};
  // Windows that watch their key presses, and those handling one until the main loop idles.
  qor_contract::ObjectRecords<qor_contract::Marker> keys_watched{"qor-nav-keys-watched",
                                                                 qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<qor_contract::Marker> key_turns{"qor-nav-key-turn",
                                                              qor_contract::OnUnmount::keep};
};

inline StructureRecords& structure_records() { return subject_slot<StructureRecords>.get(); }
// The records when they are live, else nullptr; never builds them.
inline StructureRecords* structure_records_if_live() noexcept {
  return subject_slot<StructureRecords>.peek();
}

}  // namespace qor_toolkit_gtk
