#pragma once
// The thread's record of the layout direction and the system's reduce-motion answer.

#include <cstdint>

#include "qor/borrow_cell.hpp"

namespace qor_core {

struct LayoutSettings {
  std::uint8_t layout_direction = 2;  // 0 left to right, 1 right to left, 2 not decided yet
  bool reduce_motion = false;         // the system's answer, false until refreshed
};

qor::BorrowCell<LayoutSettings>& layout_settings();

}  // namespace qor_core
