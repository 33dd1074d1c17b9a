#pragma once

// What motion keeps per widget: its running animations and the positions children move from.
// Per thread; built on first use and torn down with the thread's state (access after teardown
// panics). Main thread.

#include <memory>

#include "backend/subject_records.hpp"
#include "qor_contract/widget_records.hpp"

namespace qor_toolkit_gtk {

struct AnimationRecord;  // laid out by motion_record.hpp

struct Point32 {
  float x = 0;
  float y = 0;
};

struct MotionRecords {
  static constexpr const char* kSlotName = "motion records";

  qor_contract::ObjectRecords<std::shared_ptr<AnimationRecord>> animations{
      "qor-backend-animations", qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<Point32> child_positions{"qor-backend-child-positions",
                                                       qor_contract::OnUnmount::keep};
};

inline MotionRecords& motion_records() { return subject_slot<MotionRecords>.get(); }

}  // namespace qor_toolkit_gtk
