#pragma once

// What the input wiring remembers per widget: which widgets have their focus handlers, the
// gesture marks, and each window's watch on its focused widget. Per thread; built on first use
// and torn down with the thread's state (access after teardown panics). Main thread.

#include <cstdint>
#include <memory>

#include "backend/subject_records.hpp"
#include "qor_contract/widget_records.hpp"

namespace qor_toolkit_gtk {

struct FocusWatch;  // laid out by removed_focus.cpp

struct InputRecords {
  static constexpr const char* kSlotName = "input records";

  qor_contract::WidgetRecords<qor_contract::Marker> focus_wired{"qor-input-focus-wired",
                                                                qor_contract::OnUnmount::forget};
  qor_contract::ObjectRecords<std::uint64_t> gesture_marks{"qor-backend-gesture-marks",
                                                           qor_contract::OnUnmount::keep};
  // Each window's watch on its focused widget.
  qor_contract::ObjectRecords<std::shared_ptr<FocusWatch>> focus_watches{
      "qor-focus-watch", qor_contract::OnUnmount::keep};
};

inline InputRecords& input_records() { return subject_slot<InputRecords>.get(); }

}  // namespace qor_toolkit_gtk
