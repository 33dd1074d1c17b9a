#pragma once
// Turning the toolbar declarations into each window's bar and sending the backend only the
// difference from what it shows: removals and insertions, then in-place patches. Main thread.

#include <vector>

#include "qor_core/toolbar_items.hpp"

namespace qor_core {

struct ToolbarDiff {
  std::vector<ToolbarOp> operations;  // removals in old order, then insertions in new order
  std::vector<ItemPatch> patches;     // for the items that stay, in new order
};

// The smallest change from `old_bar` to `new_bar` that keeps a longest run of same-shaped
// items in order (O(n log n)); ids are unique within each bar.
ToolbarDiff diff_toolbar(const std::vector<ItemSpec>& old_bar,
                         const std::vector<ItemSpec>& new_bar);

// Whether two items differ only in label, tooltip, enabled flag or live state.
bool same_item_shape(const ItemSpec& a, const ItemSpec& b);

// Merges each window's declarations, gives every item a stable command id and sends the
// difference to the backend. A rebuild asked for while one runs makes the running one go again.
void rebuild_toolbars();

}  // namespace qor_core
