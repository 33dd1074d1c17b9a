/*
 * Wraps content in padding, fill, width limits, a fixed frame or an aspect ratio by changing the
 * proposal on the way down and the answer on the way up. measure answers a size for a proposal;
 * place then receives the final bounds and, where the child's own size matters, measures the child
 * again at them. baseline passes on what the child reports, which only padding has to move. Except
 * for the aspect ratio, which measures the node's native content and places every child, these
 * layouts deal with the first child and ignore others. Positions are relative to the node, so the
 * origin of the bounds is not used.
 */
#include "qor_core/wrap_layouts.hpp"

#include <cmath>

#include "layout_impl.hpp"

namespace qor_core {
namespace {

using detail::measure_at;
using detail::measured_child_baseline;
using detail::shrink;

}  // namespace

// Padding -----------------------------------------------------------------------------------------

Size PaddingLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                            SizeProposal proposal) const {
  // The insets come off the proposal and go back onto the child's answer: with 10 leading and 10
  // trailing, a child that answers 80 wide makes the node 100 wide.
  const double horizontal = leading + trailing;
  const double vertical = top + bottom;
  Size child;
  if (!children.empty()) {
    child = ctx.measure_child(
        children.front(), {shrink(proposal.width, horizontal), shrink(proposal.height, vertical)});
  }
  return finite_size({child.width + horizontal, child.height + vertical});
}

void PaddingLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  if (children.empty()) return;
  // Insets larger than the bounds leave zero, not a negative size: 15 wide with insets of 10 and
  // 10 measures the child at 0. The child keeps its measured size and is not stretched to the
  // space left.
  const Size s =
      measure_at(ctx, children.front(), std::fmax(0.0, bounds.width - leading - trailing),
                 std::fmax(0.0, bounds.height - top - bottom));
  detail::place(ctx, children.front(), {leading, top, s.width, s.height});
}

std::optional<double> PaddingLayout::baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                              double width, double height) const {
  if (children.empty()) return std::nullopt;
  const auto b = ctx.child_baseline(children.front(), std::fmax(0.0, width - leading - trailing),
                                    std::fmax(0.0, height - top - bottom));
  if (!b) return std::nullopt;
  // The child counts its baseline from its own top edge, so the top inset turns it into the
  // node's: 12 in the child with 8 on top gives 20.
  return *b + top;
}

// Fill --------------------------------------------------------------------------------------------

Size FillLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                         SizeProposal proposal) const {
  Size s;
  if (!children.empty()) s = ctx.measure_child(children.front(), proposal);
  // Filling only enlarges: a child answering 120 for a proposed 100 keeps 120. An axis without a
  // proposal has nothing to fill and stays at the child's size.
  if (fill_width && proposal.width) s.width = std::fmax(*proposal.width, s.width);
  if (fill_height && proposal.height) s.height = std::fmax(*proposal.height, s.height);
  return finite_size(s);
}

void FillLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  if (children.empty()) return;
  const Size s = measure_at(ctx, children.front(), bounds.width, bounds.height);
  // A filled axis stretches the child over the bounds; the other axis keeps the child's measured
  // size.
  detail::place(
      ctx, children.front(),
      {0.0, 0.0, fill_width ? bounds.width : s.width, fill_height ? bounds.height : s.height});
}

std::optional<double> FillLayout::baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                           double width, double height) const {
  return measured_child_baseline(ctx, children, width, height);
}

// Maximum width -----------------------------------------------------------------------------------

Size MaxWidthLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                             SizeProposal proposal) const {
  if (children.empty()) return {};
  // An open width becomes the maximum, so the child is measured against the limit even when the
  // parent proposes none.
  const double width = proposal.width ? std::fmin(*proposal.width, max_width) : max_width;
  const Size s = ctx.measure_child(children.front(), {width, proposal.height});
  // A child may answer wider than it was offered, so the limit is applied again: with a maximum of
  // 400 and a proposal of 600, the child is offered 400, and an answer of 450 still yields 400.
  return finite_size({std::fmin(s.width, max_width), s.height});
}

void MaxWidthLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  if (children.empty()) return;
  const double width = std::fmin(bounds.width, max_width);
  const Size s = measure_at(ctx, children.front(), width, bounds.height);
  detail::place(ctx, children.front(), {0.0, 0.0, std::fmin(s.width, width), s.height});
}

std::optional<double> MaxWidthLayout::baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                               double width, double height) const {
  return measured_child_baseline(ctx, children, width, height);
}

// Minimum width -----------------------------------------------------------------------------------

Size MinWidthLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                             SizeProposal proposal) const {
  if (children.empty()) return finite_size({min_width, 0.0});
  // An open width stays open here, so the child can answer its own width, and the minimum is
  // applied to that answer: 150 with a minimum of 200 gives 200.
  std::optional<double> width;
  if (proposal.width) width = std::fmax(*proposal.width, min_width);
  const Size s = ctx.measure_child(children.front(), {width, proposal.height});
  return finite_size({std::fmax(s.width, min_width), s.height});
}

void MinWidthLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  if (children.empty()) return;
  // The minimum also holds against the final bounds: at 150 wide with a minimum of 200, the child
  // is placed 200 wide and reaches past the node's edge.
  const double width = std::fmax(bounds.width, min_width);
  const Size s = measure_at(ctx, children.front(), width, bounds.height);
  detail::place(ctx, children.front(), {0.0, 0.0, width, s.height});
}

std::optional<double> MinWidthLayout::baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                               double width, double height) const {
  return measured_child_baseline(ctx, children, width, height);
}

// Fixed frame -------------------------------------------------------------------------------------

Size FrameLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                          SizeProposal proposal) const {
  Size child;
  if (!children.empty()) {
    // A fixed axis replaces the parent's proposal and an open one passes it through: a frame 50
    // wide without a height, proposed 300 by 100, offers the child 50 by 100 and answers 50 by the
    // child's height.
    child = ctx.measure_child(children.front(),
                              {width ? width : proposal.width, height ? height : proposal.height});
  }
  return finite_size({width.value_or(child.width), height.value_or(child.height)});
}

void FrameLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  if (children.empty()) return;
  // The child takes the whole bounds without being measured again, whatever size it answered
  // earlier.
  detail::place(ctx, children.front(), {0.0, 0.0, bounds.width, bounds.height});
}

std::optional<double> FrameLayout::baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                            double width, double height) const {
  return measured_child_baseline(ctx, children, width, height);
}

// Aspect ratio ------------------------------------------------------------------------------------

Size AspectRatioLayout::measure(LayoutCtx& ctx, std::span<const NodeId>,
                                SizeProposal proposal) const {
  const double r = ratio;
  // A ratio of zero, below zero or not finite has no shape to keep: the image's own size.
  if (!(std::isfinite(r) && r > 0.0)) return finite_size(ctx.measure_native(proposal));
  const auto& [w, h] = proposal;
  if (w && h) {
    // The ratio is width over height, and the tighter side decides. With a ratio of 2, a proposal
    // of 300 by 100 is too wide and gives 200 by 100, while 100 by 100 gives 100 by 50. A zero
    // height with a positive width divides to infinity and ends at 0 by 0.
    if (*w / *h > r) return finite_size({r * *h, *h});
    return finite_size({*w, *w / r});
  }
  if (w) return finite_size({*w, *w / r});
  if (h) return finite_size({r * *h, *h});
  return finite_size(ctx.measure_native(proposal));
}

void AspectRatioLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  // The ratio is not applied again here: children cover the bounds even if the parent chose
  // another shape.
  for (NodeId child : children) {
    detail::place(ctx, child, {0.0, 0.0, bounds.width, bounds.height});
  }
}

std::optional<double> AspectRatioLayout::baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                                  double width, double height) const {
  return measured_child_baseline(ctx, children, width, height);
}

}  // namespace qor_core
