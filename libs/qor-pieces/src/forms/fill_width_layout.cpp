/*
 * Stretches a single child across the width on offer while the child keeps its own height.
 * Measuring, placing and the baseline all use the first child and ignore others.
 */
#include <cmath>

#include "qor_core/geometry.hpp"
#include "qor_pieces/forms/form_layouts.hpp"

namespace qor_pieces {

using qor_core::LayoutCtx;
using qor_core::NodeId;
using qor_core::Rect;
using qor_core::Size;
using qor_core::SizeProposal;

Size FillWidthLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                              SizeProposal proposal) const {
  Size s;
  // A child 120 wide under a proposal of 300 gives 300, while one 340 wide stays 340. Without a
  // proposed width the child's own width stands.
  if (!children.empty()) s = qor_core::finite_size(ctx.measure_child(children.front(), proposal));
  // A width the child cannot state was made 0 above, so the proposal wins.
  if (proposal.width) s.width = std::fmax(s.width, *proposal.width);
  return qor_core::finite_size(s);
}

void FillWidthLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  if (children.empty()) return;
  // Height is left open here, so the child gets its own height at this width, not that of the
  // bounds.
  const Size s = ctx.measure_child(children.front(), {bounds.width, std::nullopt});
  ctx.place_child(children.front(), qor_core::finite_rect({0.0, 0.0, bounds.width, s.height}));
}

std::optional<double> FillWidthLayout::baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                                double width, double) const {
  if (children.empty()) return std::nullopt;
  const Size s = ctx.measure_child(children.front(), {width, std::nullopt});
  return ctx.child_baseline(children.front(), width, s.height);
}

}  // namespace qor_pieces
