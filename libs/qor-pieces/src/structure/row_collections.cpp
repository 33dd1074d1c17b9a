/*
 * Plain helpers that turn row positions and row actions into lists.
 */
#include "qor_pieces/structure/row_collections.hpp"

namespace qor_pieces {

// The range is half open: 2 to 6 without 4 gives 2, 3, 5. An `excluded` outside it drops nothing.
std::vector<std::uint64_t> positions_except(std::uint64_t first, std::uint64_t end,
                                            std::uint64_t excluded) {
  std::vector<std::uint64_t> positions;
  for (std::uint64_t p = first; p < end; ++p) {
    if (p != excluded) positions.push_back(p);
  }
  return positions;
}

std::vector<qor_core::SwipeAction> resolve_row_actions(const std::vector<RowAction>& actions) {
  std::vector<qor_core::SwipeAction> resolved;
  resolved.reserve(actions.size());
  // The labels are read untracked, so the caller does not depend on them.
  for (const RowAction& action : actions) resolved.push_back({action.label.read_untracked()});
  return resolved;
}

}  // namespace qor_pieces
