/*
 * Sizes and positions the content of list and tree rows. For lists, both measuring and placing
 * resolve their insets through `list_cell_insets`, so the space added to the row is the space
 * later kept around the content. Placing measures the content again at the final bounds, since a
 * row can be given a size other than the one it asked for. Baselines are passed on from the first
 * child; later children are ignored throughout.
 */
#include "layout/cell_layouts.hpp"

#include <cmath>

#include "layout_impl.hpp"

namespace qor_core {
namespace {

// The content and seven single-child levels below it.
constexpr int kRowFlagDepth = 8;

}  // namespace

ListCellInsets list_cell_insets(const ListCellLayout& layout, LayoutCtx& ctx, NodeId content) {
  NodeId node = content;
  for (int depth = 0; depth < kRowFlagDepth; ++depth) {
    if (ctx.child_hints(node).row_flag) {
      // The minimum height is dropped along with the vertical insets, so such a row is as tall as
      // its content.
      return {0.0, layout.insets.leading, 0.0, layout.insets.trailing, 0.0};
    }
    const std::vector<NodeId> below = ctx.children(node);
    // A leaf or a branching node ends the search, so a flag on one of several siblings does not
    // count.
    if (below.size() != 1) break;
    node = below.front();
  }
  return layout.insets;
}

Size ListCellLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                             SizeProposal proposal) const {
  if (children.empty()) return {};
  const auto [t, l, b, r, m] = list_cell_insets(*this, ctx, children.front());
  const Size s = ctx.measure_child(children.front(), {detail::shrink(proposal.width, l + r),
                                                      detail::shrink(proposal.height, t + b)});
  // The minimum applies to the whole row, insets included, not to the content alone.
  return finite_size({s.width + l + r, std::fmax(s.height + t + b, m)});
}

void ListCellLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  if (children.empty()) return;
  const NodeId content = children.front();
  const auto [t, l, b, r, m] = list_cell_insets(*this, ctx, content);
  const double content_width = std::fmax(0.0, bounds.width - l - r);
  const double available = std::fmax(0.0, bounds.height - t - b);
  // The height is left open to learn what the content wants at this width, whatever the row
  // offers.
  const double natural = ctx.measure_child(content, {content_width, std::nullopt}).height;
  if (available >= natural) {
    detail::place(ctx, content, {l, t + (available - natural) * 0.5, content_width, natural});
  } else {
    // Content too tall for the inset area is centred in the whole row and may cover the vertical
    // insets. With a row of 44, insets of 11 and content of 30, only 22 is available, so the
    // content sits at y = 7 with its full 30.
    const double height = std::fmin(natural, bounds.height);
    detail::place(ctx, content,
                  {l, std::fmax(0.0, (bounds.height - height) * 0.5), content_width, height});
  }
}

std::optional<double> ListCellLayout::baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                               double width, double height) const {
  return detail::measured_child_baseline(ctx, children, width, height);
}

Size TreeCellLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                             SizeProposal proposal) const {
  return detail::first_child_size(ctx, children, proposal);
}

void TreeCellLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  if (children.empty()) return;
  const Size s = detail::measure_at(ctx, children.front(), bounds.width, bounds.height);
  detail::place(ctx, children.front(),
                {0.0, std::fmax(0.0, (bounds.height - s.height) * 0.5), s.width,
                 std::fmin(s.height, bounds.height)});
}

std::optional<double> TreeCellLayout::baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                               double width, double height) const {
  return detail::measured_child_baseline(ctx, children, width, height);
}

}  // namespace qor_core
