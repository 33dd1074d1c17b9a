// The main window's records, kept for the window registry.
#include "main_window_registry.hpp"

#include "qor/borrow_cell.hpp"
#include "qor/thread_slot.hpp"

namespace qor_app {
namespace {

struct MainWindowState {
  qor::BorrowCell<MainWindowRecord> record;
};
// Each thread has its own record, so reading it off the thread that registered the window finds
// both fields empty.
thread_local constinit qor::ThreadSlot<MainWindowState> t_main_window{"main window record"};

}  // namespace

void register_main_description(const qor_core::AppDescription& description) {
  t_main_window.get().record.borrow_mut()->description = description;
}

void register_main_window(qor_core::NodeId root, qor_reactive::OwnerKey) {
  t_main_window.get().record.borrow_mut()->root = root;
}

// Returns a copy: the borrow ends with the call, and later registrations do not show in it.
MainWindowRecord main_window_record() { return *t_main_window.get().record.borrow(); }

}  // namespace qor_app
