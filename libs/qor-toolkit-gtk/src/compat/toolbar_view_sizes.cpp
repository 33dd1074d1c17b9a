/*
 * Does the toolbar view's size arithmetic on plain numbers: the least width serves its measuring,
 * the height split its allocation.
 */
#include "compat/toolbar_view_sizes.hpp"

#include <algorithm>

namespace qor_toolkit_gtk {

int top_bars_least_width(int bars_least, int declared) {
  return declared > 0 ? std::min(bars_least, declared) : bars_least;
}

ToolbarViewHeights split_toolbar_view_height(int height, int bars_least, int bars_natural,
                                             int content_least) {
  // With height 100, bars from 40 to 60 and content needing 70, the bars get max(40, min(60, 30))
  // = 40 and the content 60, below its least.
  const int bars = std::max(bars_least, std::min(bars_natural, height - content_least));
  return {bars, std::max(height - bars, 0)};
}

}  // namespace qor_toolkit_gtk
