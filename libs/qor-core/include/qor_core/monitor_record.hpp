#pragma once
// One monitor of the display as the backend lists it (Backend::monitor_count): the window
// registry reads only the work area, to decide whether a remembered window frame can be seen.

#include <string>

#include "qor_core/geometry.hpp"

namespace qor_core {

struct MonitorRecord {
  std::string name;
  std::string description;
  Rect bounds;
  Rect work_area;
  double scale = 1.0;
  bool primary = false;
};

}  // namespace qor_core
