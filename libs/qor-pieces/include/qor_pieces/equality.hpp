#pragma once

// Equality of menu lists and canvas item lists, which decides whether a piece's effect pushes
// a new value to the tree. Every field takes part: a wrong "equal" would lose an update.
// Doubles compare as IEEE values (a NaN never equals itself, +0 equals -0), texts byte by byte.

#include <span>
#include <vector>

#include "qor_core/canvas_items.hpp"
#include "qor_core/menu_item.hpp"

namespace qor_pieces {

using MenuList = std::vector<qor_core::MenuItem>;

// Two sequences of menu lists of the same length: each pair of lists equal in length and
// entry by entry.
bool menu_lists_eq(std::span<const MenuList> a, std::span<const MenuList> b);

// Two item sequences of the same length, equal item by item.
bool canvas_items_eq(std::span<const qor_core::CanvasItem> a,
                     std::span<const qor_core::CanvasItem> b);

}  // namespace qor_pieces
