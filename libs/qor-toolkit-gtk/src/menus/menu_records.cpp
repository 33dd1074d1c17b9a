#include "menus/menu_records.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {
thread_local constinit qor::ThreadSlot<MenuRecords> t_menu_records{"menu records"};
}  // namespace

MenuRecords& menu_records() { return t_menu_records.get(); }

}  // namespace qor_toolkit_gtk
