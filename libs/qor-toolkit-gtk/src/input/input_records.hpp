#pragma once

// What the input wiring remembers per widget: which widgets have their focus handlers, and the
// gesture marks. Per thread; built on first use and torn down with the thread's state (access
// after teardown panics). Main thread.

#include <cstdint>

#include "qor_contract/widget_records.hpp"

namespace qor_toolkit_gtk {

struct InputRecords {
  qor_contract::WidgetRecords<qor_contract::Marker> focus_wired{"qor-input-focus-wired",
                                                                qor_contract::OnUnmount::forget};
  qor_contract::ObjectRecords<std::uint64_t> gesture_marks{"qor-backend-gesture-marks",
                                                           qor_contract::OnUnmount::keep};
};

InputRecords& input_records();

}  // namespace qor_toolkit_gtk
