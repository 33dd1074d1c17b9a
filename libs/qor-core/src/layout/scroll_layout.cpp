/*
 * Lets a single content child run past its container along the scroll axis. ScrollLayout serves
 * either axis, and PageScrollLayout borrows its vertical placement but measures differently. Only
 * the first child is measured and placed, and its final rect is also reported as the content size.
 */
#include <cmath>

#include "layout_impl.hpp"
#include "qor_core/container_layouts.hpp"

namespace qor_core {

Size ScrollLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                           SizeProposal proposal) const {
  Size content;
  if (!children.empty()) {
    // The scroll axis is left open so that the content answers with its full length.
    const SizeProposal free_axis = axis == Orientation::Vertical
                                       ? SizeProposal{proposal.width, std::nullopt}
                                       : SizeProposal{std::nullopt, proposal.height};
    content = ctx.measure_child(children.front(), free_axis);
  }
  // A proposal wins over the content on both axes: content 900 high answers 400 when 400 is
  // proposed, and 900 when no height is.
  return finite_size(
      {proposal.width.value_or(content.width), proposal.height.value_or(content.height)});
}

void ScrollLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  if (children.empty()) return;
  const NodeId content_node = children.front();
  const bool vertical = axis == Orientation::Vertical;
  const auto measure_content = [&](double cross) {
    return ctx.measure_child(content_node, vertical ? SizeProposal{cross, std::nullopt}
                                                    : SizeProposal{std::nullopt, cross});
  };
  double cross = vertical ? bounds.width : bounds.height;
  Size content = measure_content(cross);
  const bool overflows = vertical ? content.height > bounds.height : content.width > bounds.width;
  if (overflows) {
    // A thickness of 0 takes no room from the content, so the first measurement stands.
    const double thickness = ctx.scrollbar_thickness(vertical);
    if (thickness > 0.0) {
      cross = std::fmax(0.0, cross - thickness);
      // Content with less cross space may become longer, so its old length can't be kept. At 300
      // wide with a thickness of 12 it is measured again at 288.
      content = measure_content(cross);
    }
  }
  // The content covers at least the visible length: 200 high in bounds of 500 is placed 500 high,
  // while 900 stays 900.
  const Rect rect =
      finite_rect(vertical ? Rect{0.0, 0.0, cross, std::fmax(content.height, bounds.height)}
                           : Rect{0.0, 0.0, std::fmax(content.width, bounds.width), cross});
  ctx.place_child(content_node, rect);
  ctx.set_content_size(rect.width, rect.height);
}

std::optional<double> ScrollLayout::baseline(LayoutCtx&, std::span<const NodeId>, double,
                                             double) const {
  return std::nullopt;
}

Size PageScrollLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                               SizeProposal proposal) const {
  if (children.empty()) return {};
  const Size content = ctx.measure_child(children.front(), {proposal.width, std::nullopt});
  // Shrinks to short content, unlike ScrollLayout: with 400 proposed, content of 250 answers 250
  // and content of 900 answers 400.
  const double height =
      proposal.height ? std::fmin(content.height, *proposal.height) : content.height;
  return finite_size({proposal.width.value_or(content.width), height});
}

void PageScrollLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  ScrollLayout(Orientation::Vertical).place(ctx, children, bounds);
}

std::optional<double> PageScrollLayout::baseline(LayoutCtx&, std::span<const NodeId>, double,
                                                 double) const {
  return std::nullopt;
}

}  // namespace qor_core
