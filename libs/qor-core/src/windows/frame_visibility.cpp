/*
 * Decides whether enough of a window frame lies on a single work area for the window to be seen
 * and reached.
 */
#include "qor_core/frame_visibility.hpp"

#include <algorithm>

namespace qor_core {

bool frame_visible_on(const FrameRect& frame, std::span<const FrameRect> work_areas) {
  constexpr double kMinWidth = 64;
  constexpr double kMinHeight = 32;
  // With no work areas to compare against, the frame counts as visible.
  if (work_areas.empty()) return true;
  return std::any_of(work_areas.begin(), work_areas.end(), [&](const FrameRect& area) {
    // The overlap on one axis, negative when the two lie apart. A frame from 1900 to 2700 on an
    // area from 0 to 1920 overlaps by 20, short of the 64 needed.
    const double across =
        std::min(frame.x + frame.width, area.x + area.width) - std::max(frame.x, area.x);
    const double down =
        std::min(frame.y + frame.height, area.y + area.height) - std::max(frame.y, area.y);
    return across >= kMinWidth && down >= kMinHeight;
  });
}

}  // namespace qor_core
