/*
 * Keeps the menu records in one thread-local slot, reached through a getter or a peek.
 */
#include "menus/menu_records.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {
thread_local constinit qor::ThreadSlot<MenuRecords> t_menu_records{"menu records"};
}  // namespace

MenuRecords& menu_records() { return t_menu_records.get(); }

// Signal handlers that can run during teardown use this and test for null.
MenuRecords* menu_records_if_live() noexcept { return t_menu_records.peek(); }

}  // namespace qor_toolkit_gtk
