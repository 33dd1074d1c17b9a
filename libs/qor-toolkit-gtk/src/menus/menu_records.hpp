#pragma once

// What menus keep per widget: context popovers and their builders, and menu widgets to unparent
// on unmount. Per thread; built on first use and torn down with the thread's state (access after
// teardown panics). Main thread.

#include <gtk/gtk.h>

#include <vector>

#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/menu_item.hpp"

namespace qor_toolkit_gtk {

struct MenuRecords {
  qor_contract::ObjectRecords<qor_core::GRef<GtkWidget>> context_popovers{
      "qor-backend-context-popovers", qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<std::vector<qor_core::GRef<GObject>>> menu_widgets{
      "qor-backend-menu-widgets", qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<qor_core::ContextMenuBuilder> context_menu_builders{
      "qor-backend-context-menu-builders", qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<qor_contract::Marker> context_menu_wired{
      "qor-backend-context-menu-wired", qor_contract::OnUnmount::keep};
};

MenuRecords& menu_records();

}  // namespace qor_toolkit_gtk
