#pragma once

// Applying a typed change to the toolbar item it names. Main thread.

#include <string_view>
#include <vector>

#include "qor_core/toolbar_item_records.hpp"

namespace qor_core {

// The id the patch is addressed to.
std::string_view patch_item_id(const ItemPatch& patch) noexcept;

// Applies `patch` to `item` when the item's kind takes it (Enabled and Label fit every kind, the
// search patches a search item, Active a toggle, Selected a picker with an index below its
// number of options). True when it applied, also when the value was already the same; a Focus
// patch writes nothing and answers whether the item is a search field to focus.
bool apply_item_patch(ItemSpec& item, const ItemPatch& patch);

// Applies `patch` to the first item whose id equals the patch's, byte for byte. False when no
// item has the id or the item's kind does not take the patch; nothing changes then.
bool patch_items(std::vector<ItemSpec>& items, const ItemPatch& patch);

// The same on the items of one bar.
bool patch_items(ItemSpecList& list, const ItemPatch& patch);

}  // namespace qor_core
