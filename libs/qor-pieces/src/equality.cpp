/*
 * Compares lists element by element and in order; lists of different lengths are unequal and two
 * empty ones are equal.
 */
#include "qor_pieces/equality.hpp"

#include <algorithm>

namespace qor_pieces {

bool menu_lists_eq(std::span<const MenuList> a, std::span<const MenuList> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const MenuList& x, const MenuList& y) {
                      // The sizes must be compared first, since this form of `std::equal` takes no
                      // end for `y`.
                      return x.size() == y.size() &&
                             std::equal(x.begin(), x.end(), y.begin(),
                                        [](const auto& p, const auto& q) { return p.eq(q); });
                    });
}

bool canvas_items_eq(std::span<const qor_core::CanvasItem> a,
                     std::span<const qor_core::CanvasItem> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace qor_pieces
