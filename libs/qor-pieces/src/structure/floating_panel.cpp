/*
 * Lays a panel over a base that fills the whole piece, keeping the panel inside the bounds where
 * it fits. The build adds the base and then the panel as children of one node, and the layout
 * tells them apart by that order alone. The stored position is only read during layout, so a panel
 * pushed inwards by a small window returns when the window grows. The other layout here shows its
 * first child and gives the rest no size.
 */
#include "qor_pieces/structure/floating_panel.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "qor_core/node_creation.hpp"

namespace qor_pieces {
namespace {

using qor_core::LayoutCtx;
using qor_core::NodeId;
using qor_core::Rect;
using qor_core::Size;
using qor_core::SizeProposal;

// The stored coordinate kept inside [0, room]; a NaN room keeps the stored one.
double clamp_into(double stored, double room) {
  // The lower limit is applied last, so a panel larger than the bounds starts at 0: with a room of
  // -40, a stored 20 becomes -40 and then 0.
  const double x = std::isnan(room) ? stored : std::min(stored, room);
  return std::max(x, 0.0);
}

}  // namespace

Size FloatingPanelLayout::measure(LayoutCtx&, std::span<const NodeId>,
                                  SizeProposal proposal) const {
  return Size{proposal.width.value_or(0.0), proposal.height.value_or(0.0)};
}

void FloatingPanelLayout::place(LayoutCtx& ctx, std::span<const NodeId> children,
                                Rect bounds) const {
  if (children.empty()) return;
  const double w = bounds.width;
  const double h = bounds.height;
  (void)ctx.measure_child(children[0], SizeProposal{w, h});
  ctx.place_child(children[0], Rect{0, 0, w, h});
  if (children.size() < 2) return;
  const Size panel =
      ctx.measure_child(children[1], SizeProposal{kFloatingPanelWidth, std::nullopt});
  double x = position_.x;
  double y = position_.y;
  // When either side is 1 or less, the stored position is used unclamped.
  if (w > 1 && h > 1) {
    // With a width of 800 and a panel 300 wide the room is 500, so a stored x of 620 becomes 500.
    x = clamp_into(position_.x, w - panel.width);
    y = clamp_into(position_.y, h - panel.height);
  }
  ctx.place_child(children[1], Rect{x, y, panel.width, panel.height});
}

std::optional<double> FloatingPanelLayout::baseline(LayoutCtx&, std::span<const NodeId>, double,
                                                    double) const {
  return std::nullopt;
}

Size FirstChildLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                               SizeProposal proposal) const {
  if (children.empty()) return Size{0, 0};
  return ctx.measure_child(children[0], proposal);
}

void FirstChildLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  for (std::size_t i = 0; i < children.size(); ++i) {
    // Children after the first are still placed, each with an empty rectangle at the origin.
    ctx.place_child(children[i],
                    i == 0 ? Rect{0, 0, bounds.width, bounds.height} : Rect{0, 0, 0, 0});
  }
}

std::optional<double> FirstChildLayout::baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                                 double width, double height) const {
  if (children.empty()) return std::nullopt;
  return ctx.child_baseline(children[0], width, height);
}

NodeId FloatingPanel::build(NodeId parent) && {
  qor_core::LayoutHints hints;
  hints.fill_width = true;
  hints.fill_height = true;
  const NodeId node = qor_core::add_layout_node(
      parent, std::make_shared<const FloatingPanelLayout>(position_), hints, 0);
  qor_core::build_any(std::move(base_), node);
  qor_core::build_any(std::move(panel_), node);
  return node;
}

}  // namespace qor_pieces
