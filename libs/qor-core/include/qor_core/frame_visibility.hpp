#pragma once
// Whether a remembered window frame can be seen on one of the screens' work areas.

#include <span>

namespace qor_core {

struct FrameRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// True when some work area overlaps the frame by at least 64 horizontally and 32 vertically;
// with no work areas at all the frame counts as visible.
bool frame_visible_on(const FrameRect& frame, std::span<const FrameRect> work_areas);

}  // namespace qor_core
