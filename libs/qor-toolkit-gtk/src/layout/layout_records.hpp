#pragma once

// What placement keeps per widget: slot hosts and the slots of their children, the covers, the
// widgets sized from the main window, and the widgets placement leaves alone. Per thread; built on
// first use and torn down with the thread's state (access after teardown panics). Main thread.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "backend/subject_records.hpp"
#include "qor/borrow_cell.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

// Which host widget of a slot host takes a child.
struct SlotChoice {
  std::uint64_t value = 0;
  std::uint8_t slot = 0;
};

struct SlotHostRecord {
  struct Attached {
    std::uint64_t value = 0;
    std::uint8_t slot = 0;
    qor_core::GRef<GObject> child;
  };
  std::vector<qor_core::GRef<GObject>> hosts;  // one per slot
  std::vector<Attached> children;
};

struct LayoutRecords {
  static constexpr const char* kSlotName = "layout records";

  qor_contract::WidgetRecords<std::shared_ptr<SlotHostRecord>> slot_hosts{
      "qor-layout-slot-hosts", qor_contract::OnUnmount::forget};
  qor_contract::WidgetRecords<SlotChoice> child_slots{"qor-layout-child-slots",
                                                      qor_contract::OnUnmount::forget};
  qor_contract::WidgetRecords<qor_contract::Marker> window_sized_set{
      "qor-layout-window-sized", qor_contract::OnUnmount::forget};
  qor_contract::ObjectRecords<std::uint64_t> placement_exempt{"qor-backend-placement-exempt",
                                                              qor_contract::OnUnmount::keep};
  // Covers with their nodes; sheet covers take the bottom half of the window.
  qor_contract::ObjectRecords<std::uint64_t> cover_nodes{"qor-backend-cover-nodes",
                                                         qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<qor_contract::Marker> sheet_covers{"qor-backend-sheet-covers",
                                                                 qor_contract::OnUnmount::keep};
  // The covers on screen, bottom first, each held strongly with its node.
  qor::BorrowCell<std::vector<std::pair<qor_core::GRef<GObject>, std::uint64_t>>> cover_stack;
  // Widgets sized from the main window, with their nodes; each widget held strongly.
  qor::BorrowCell<std::vector<std::pair<qor_core::GRef<GObject>, std::uint64_t>>> window_sized;
};

inline LayoutRecords& layout_records() { return subject_slot<LayoutRecords>.get(); }

}  // namespace qor_toolkit_gtk
