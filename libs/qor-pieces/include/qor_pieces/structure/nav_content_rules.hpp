#pragma once
// The conditions by which the navigation view lays out a section's content. The section-content
// `Show` takes `wide_content_rule` (then: list column and page side by side; otherwise: the
// compact arrangement); the compact arrangement's own `Show` takes `compact_content_rule` to
// choose between the section's two compact presentations.
//
// The presentation decides: side by side is always side by side, stacked always compact with the
// inner otherwise-branch, the two tab forms follow the main window's width class: side by side once
// the window is known to be at least 600 wide, compact with the inner then-branch while it is
// narrower or not yet measured. Both rules read the mode, and in the tab forms the window's size
// class, tracked, so the `Show` that calls them follows both.

#include <cstdint>

#include "qor_core/nav_records.hpp"
#include "qor_core/node_id.hpp"
#include "qor_pieces/structure/show.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

// The navigation view's presentation as the build resolved it.
using NavModeSignal = qor_reactive::Signal<qor_core::NavPresentation>;

// `window_root` is the root node of the main window whose size class is read.
Show::Condition wide_content_rule(NavModeSignal mode, qor_core::NodeId window_root);
Show::Condition compact_content_rule(NavModeSignal mode, qor_core::NodeId window_root);

}  // namespace qor_pieces
