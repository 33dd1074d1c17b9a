#pragma once

// The backend's own per-thread record: where events go, the active window, and the callbacks
// waiting for presentation answers. What the backend remembers about widgets belongs to the
// subject that builds them (lists/list_records.hpp, structure/structure_records.hpp, ...). Built
// on first use on the GTK main thread and torn down with the thread's state; access after
// teardown has begun panics and never rebuilds the record.

#include <gtk/gtk.h>

#include <cstdint>
#include <unordered_map>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {

struct BackendThreadState {
  qor::BorrowCell<EventSink> event_sink;
  qor::BorrowCell<qor_core::GWeak<GtkWindow>> active_window;
  qor::BorrowCell<
      std::unordered_map<std::uint64_t, qor::SharedFn<void(const qor_core::PresentationAnswer&)>>>
      modal_callbacks;
  bool any_window_active = false;
};

// This thread's record, built on first use. Panics "backend thread state: reentrant init" when
// reached while it is being built, and "cannot access a Thread Local Storage value during or
// after destruction" once teardown has begun.
BackendThreadState& backend_state();

// The record when it is live, else nullptr; never builds it.
BackendThreadState* backend_state_if_live() noexcept;

}  // namespace qor_toolkit_gtk
