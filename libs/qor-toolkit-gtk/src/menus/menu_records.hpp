#pragma once

// What menus keep per widget: context popovers and their builders, menu widgets to unparent on
// unmount, and the focus the edit items act on. Per thread; built on first use and torn down with
// the thread's state (access after teardown panics). Main thread.

#include <gtk/gtk.h>

#include <vector>

#include "backend/subject_records.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/menu_item.hpp"

namespace qor_toolkit_gtk {

struct MenuRecords {
  static constexpr const char* kSlotName = "menu records";

  qor_contract::ObjectRecords<qor_core::GRef<GtkWidget>> context_popovers{
      "qor-backend-context-popovers", qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<std::vector<qor_core::GRef<GObject>>> menu_widgets{
      "qor-backend-menu-widgets", qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<qor_core::ContextMenuBuilder> context_menu_builders{
      "qor-backend-context-menu-builders", qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<qor_contract::Marker> context_menu_wired{
      "qor-backend-context-menu-wired", qor_contract::OnUnmount::keep};
  // Each window's last focus outside its menus, which the edit items act on.
  qor_contract::ObjectRecords<qor_core::GWeak<GtkWidget>> edit_focus{"qor-edit-focus",
                                                                     qor_contract::OnUnmount::keep};
};

inline MenuRecords& menu_records() { return subject_slot<MenuRecords>.get(); }
// The records when they are live, else nullptr; never builds them.
inline MenuRecords* menu_records_if_live() noexcept { return subject_slot<MenuRecords>.peek(); }

}  // namespace qor_toolkit_gtk
