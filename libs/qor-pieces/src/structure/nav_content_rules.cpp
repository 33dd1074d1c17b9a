/*
 * Gives a `Show` its conditions for wide and compact navigation content. A fixed presentation
 * decides alone; any other mode follows the window's width class, where an unknown size counts as
 * not wide.
 */
#include "qor_pieces/structure/nav_content_rules.hpp"

#include "qor_core/ambient.hpp"

namespace qor_pieces {
namespace {

using qor_core::NavPresentation;
constexpr std::uint8_t kCompactWidthClass = 0;

// Whether the window is known to be wide enough for side by side; read tracked.
bool window_is_wide(qor_core::NodeId window_root) {
  const qor_core::SizeClass size = qor_core::read_size_class(window_root);
  return size.known() && size.width != kCompactWidthClass;
}

}  // namespace

Show::Condition wide_content_rule(NavModeSignal mode, qor_core::NodeId window_root) {
  return qor::share_fn<bool()>([mode, window_root] {
    switch (mode.get()) {
      case NavPresentation::SideBySide:
        return true;
      case NavPresentation::Stacked:
        return false;
      default:
        // The size is read only in this case, so a fixed mode does not depend on the window.
        return window_is_wide(window_root);
    }
  });
}

Show::Condition compact_content_rule(NavModeSignal mode, qor_core::NodeId window_root) {
  return qor::share_fn<bool()>([mode, window_root] {
    const NavPresentation m = mode.get();
    // Stacked turns both rules off; they are opposites only when the width decides.
    if (m == NavPresentation::SideBySide || m == NavPresentation::Stacked) return false;
    return !window_is_wide(window_root);
  });
}

}  // namespace qor_pieces
