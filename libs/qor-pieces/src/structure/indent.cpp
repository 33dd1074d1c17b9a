/*
 * Sets one child in by a level times a step and builds the container node that does so.
 * Indent::build hands level_ and step_ to an IndentLayout, adds the node and then builds the child
 * under it. The layout borrows the level anew in each measure and place, so a changed level counts
 * from the next layout pass.
 */
#include "qor_pieces/structure/indent.hpp"

#include <cmath>

#include "qor_core/node_creation.hpp"
#include "qor_core/props.hpp"

namespace qor_pieces {

double IndentLayout::inset() const { return *level_->borrow() * step_; }

qor_core::Size IndentLayout::measure(qor_core::LayoutCtx& ctx,
                                     std::span<const qor_core::NodeId> children,
                                     qor_core::SizeProposal proposal) const {
  const double inset = this->inset();
  if (children.empty()) return {inset, 0.0};
  qor_core::SizeProposal inner = proposal;
  // A proposal without a width stays open. With an inset of 40, a proposed width of 100 leaves the
  // child 60, and one of 30 leaves it 0 instead of -10.
  if (inner.width) inner.width = std::fmax(0.0, *inner.width - inset);
  const qor_core::Size child = ctx.measure_child(children.front(), inner);
  return {inset + child.width, child.height};
}

void IndentLayout::place(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
                         qor_core::Rect bounds) const {
  if (children.empty()) return;
  // fmin takes the inset when the width is not a number.
  const double inset = std::fmin(this->inset(), bounds.width);
  const double width = bounds.width - inset;
  // Measured again at the exact size the child is placed in, since the earlier measure may have
  // had another proposal.
  ctx.measure_child(children.front(), {width, bounds.height});
  ctx.place_child(children.front(), {inset, 0.0, width, bounds.height});
}

std::optional<double> IndentLayout::baseline(qor_core::LayoutCtx&,
                                             std::span<const qor_core::NodeId>, double,
                                             double) const {
  return std::nullopt;
}

qor_core::NodeId Indent::build(qor_core::NodeId parent) && {
  qor_core::ContainerProps props;
  props.surface_style = qor_core::SurfaceStyle::Plain;
  qor_core::LayoutHints hints;
  hints.fill_width = true;
  const qor_core::NodeId node =
      qor_core::add_container_node(parent, "qor.container", props,
                                   std::make_shared<const IndentLayout>(level_, step_), hints, 0);
  qor_core::build_any(std::move(child_), node);
  return node;
}

}  // namespace qor_pieces
