/*
 * Lays children over one another in the same bounds, each aligned on its own by a shared
 * nine-point alignment. Measuring answers with the first child's size or with the largest width
 * and height among the children, depending on first_child_sizes.
 */
#include <array>
#include <cmath>

#include "layout_impl.hpp"
#include "qor_core/container_layouts.hpp"

namespace qor_core {
namespace {

constexpr std::array<double, 3> kFactor = {0.0, 0.5, 1.0};

}  // namespace

Size OverlayLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                            SizeProposal proposal) const {
  std::vector<NodeId> storage;
  const std::span<const NodeId> kids = detail::effective_children(ctx, children, storage);
  if (kids.empty()) return {};
  if (first_child_sizes) return finite_size(ctx.measure_child(kids.front(), proposal));
  Size largest;
  for (NodeId child : kids) {
    const Size s = ctx.measure_child(child, proposal);
    // The two maxima may come from different children: 100 by 20 and 40 by 60 answer 100 by 60.
    largest = {std::fmax(largest.width, s.width), std::fmax(largest.height, s.height)};
  }
  return finite_size(largest);
}

void OverlayLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  // An alignment past the grid behaves as top-leading.
  const std::uint8_t point = alignment <= 8 ? alignment : 0;
  // The remainder picks the column and the quotient the row. Alignment 5 gives factors 1.0 and
  // 0.5, so a child of 40 by 20 in bounds of 100 by 100 lands at 60, 40.
  const double horizontal = kFactor[point % 3];
  const double vertical = kFactor[point / 3];
  std::vector<NodeId> storage;
  for (NodeId child : detail::effective_children(ctx, children, storage)) {
    const Size s = detail::measure_at(ctx, child, bounds.width, bounds.height);
    detail::place(ctx, child,
                  {(bounds.width - s.width) * horizontal, (bounds.height - s.height) * vertical,
                   s.width, s.height});
  }
}

std::optional<double> OverlayLayout::baseline(LayoutCtx&, std::span<const NodeId>, double,
                                              double) const {
  return std::nullopt;
}

}  // namespace qor_core
