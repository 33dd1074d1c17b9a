#pragma once
// The element ids of menu items, taken into the tree's set when a menu bar, a context menu or a
// window's header items go to the backend, so that automation finds the items.

#include <string_view>
#include <vector>

#include "qor_core/menu_item.hpp"

namespace qor_core {

struct TreeData;

// Adds `id` without its leading colons.
void add_element_id(TreeData& data, std::string_view id);
void collect_item_ids(TreeData& data, const std::vector<MenuItem>& items);

}  // namespace qor_core
