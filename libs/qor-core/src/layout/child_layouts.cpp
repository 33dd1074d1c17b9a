/*
 * Layouts that apply one plain rule to their children. They give the first child its measured
 * size, stretch it over the bounds, defer to the native widget, take the proposal as the size, or
 * use a size held in a shared cell. Those that measure children or the widget pass results through
 * `finite_size`, and rectangles go through the `detail` helpers, which clean them too.
 */
#include <cmath>

#include "layout_impl.hpp"
#include "qor_core/wrap_layouts.hpp"

namespace qor_core {

// First child -------------------------------------------------------------------------------------

Size FirstChildLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                               SizeProposal proposal) const {
  return detail::first_child_size(ctx, children, proposal);
}

void FirstChildLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  if (children.empty()) return;
  // The size is asked again for the final bounds, which may differ from the proposal that was
  // measured.
  const Size s = detail::measure_at(ctx, children.front(), bounds.width, bounds.height);
  // The size is not clamped to the bounds, so a child that measures larger overflows them.
  detail::place(ctx, children.front(), {0.0, 0.0, s.width, s.height});
}

std::optional<double> FirstChildLayout::baseline(LayoutCtx&, std::span<const NodeId>, double,
                                                 double) const {
  return std::nullopt;
}

// Full child --------------------------------------------------------------------------------------

Size FullChildLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                              SizeProposal proposal) const {
  return detail::first_child_size(ctx, children, proposal);
}

void FullChildLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  if (children.empty()) return;
  detail::place(ctx, children.front(), {0.0, 0.0, bounds.width, bounds.height});
}

std::optional<double> FullChildLayout::baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                                double width, double height) const {
  if (children.empty()) return std::nullopt;
  // Asked at the full given size, matching `place`, which stretches the child without measuring
  // it.
  return ctx.child_baseline(children.front(), width, height);
}

// Native leaf -------------------------------------------------------------------------------------

Size LeafLayout::measure(LayoutCtx& ctx, std::span<const NodeId>, SizeProposal proposal) const {
  return finite_size(ctx.measure_native(proposal));
}

// Nothing to place below a leaf; the pass moves a node's own widget before it calls this.
void LeafLayout::place(LayoutCtx&, std::span<const NodeId>, Rect) const {}

std::optional<double> LeafLayout::baseline(LayoutCtx&, std::span<const NodeId>, double,
                                           double) const {
  return std::nullopt;
}

// Proposal ----------------------------------------------------------------------------------------

Size ProposalLayout::measure(LayoutCtx&, std::span<const NodeId>, SizeProposal proposal) const {
  // Children are never consulted, so they cannot influence this size; an axis without a proposal
  // collapses to 0.
  return finite_size({proposal.width.value_or(0.0), proposal.height.value_or(0.0)});
}

void ProposalLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  for (NodeId child : children) {
    // Each child gets the full bounds, so several children lie on top of one another.
    detail::place(ctx, child, {0.0, 0.0, bounds.width, bounds.height});
  }
}

std::optional<double> ProposalLayout::baseline(LayoutCtx&, std::span<const NodeId>, double,
                                               double) const {
  return std::nullopt;
}

// Shared size -------------------------------------------------------------------------------------

void SharedSizeLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect) const {
  // The value is copied out, so the temporary borrow ends with this statement, before any child is
  // placed.
  const std::optional<Size> s = *size->borrow();
  // Until a size is present the children are not placed at all and keep the frames they had.
  if (!s) return;
  // Mirroring is skipped: in a node 100 wide, a shared width of 60 would otherwise move to x = 40
  // under right to left.
  for (NodeId child : children) detail::place_ltr(ctx, child, {0.0, 0.0, s->width, s->height});
}

}  // namespace qor_core
