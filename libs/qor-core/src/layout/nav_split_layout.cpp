/*
 * Sizes the pages of a navigation container, stacked or side by side, and places every child at
 * the origin, so only the sizes are chosen here. The two factories fill the shared state cells,
 * and place() reads them at each placement, so a change of mode or page takes effect at the next
 * one without a new layout object.
 */
#include <cmath>

#include "layout/window_layouts.hpp"
#include "layout_impl.hpp"
#include "qor_core/nav_container_layout.hpp"

namespace qor_core {

NavLayoutState new_nav_layout_state(SharedCell<ExplicitSizes> explicit_sizes) {
  return {
      .explicit_sizes = std::move(explicit_sizes),
      .mode = std::make_shared<qor::BorrowCell<NavPresentation>>(NavPresentation::Stacked),
      .sidebar = std::make_shared<qor::BorrowCell<std::optional<NodeId>>>(),
      .inspector = std::make_shared<qor::BorrowCell<std::optional<NodeId>>>(),
      .inspector_shown = std::make_shared<qor::BorrowCell<bool>>(true),
      .inspector_width = 300.0,
  };
}

SharedLayout stacked_nav_layout(std::shared_ptr<qor::BorrowCell<RecordedPageSizes>> page_sizes) {
  return std::make_shared<const NavSplitLayout>(new_nav_layout_state(std::move(page_sizes)));
}

// The content list takes the inspector's role: its page, visibility and width go into the
// inspector fields, so place() needs no separate case for it.
SharedLayout split_nav_layout(SplitNavCells cells) {
  return std::make_shared<const NavSplitLayout>(NavLayoutState{
      .explicit_sizes = std::move(cells.page_sizes),
      .mode = std::move(cells.presentation),
      .sidebar = std::move(cells.sidebar_page),
      .inspector = std::move(cells.content_list_page),
      .inspector_shown = std::move(cells.content_list_visible),
      .inspector_width = cells.content_list_width,
  });
}

// Children are not asked: each axis answers with the proposal, or with kUnproposedSize where none
// was made.
Size NavSplitLayout::measure(LayoutCtx&, std::span<const NodeId>, SizeProposal proposal) const {
  return finite_size({proposal.width.value_or(kUnproposedSize.width),
                      proposal.height.value_or(kUnproposedSize.height)});
}

std::optional<double> NavSplitLayout::baseline(LayoutCtx&, std::span<const NodeId>, double,
                                               double) const {
  return std::nullopt;
}

void NavSplitLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  const NavPresentation mode = *state.mode->borrow();
  const bool side_by_side = mode == NavPresentation::SideBySide;
  const bool stacked = mode == NavPresentation::Stacked;
  const std::optional<NodeId> sidebar = *state.sidebar->borrow();
  const std::optional<NodeId> inspector = *state.inspector->borrow();
  const bool inspector_shown = *state.inspector_shown->borrow();
  const double inspector_extent =
      side_by_side && inspector && inspector_shown ? state.inspector_width : 0.0;
  // Only a shown inspector takes room from the content. With bounds 1000 wide and an inspector of
  // 300, the content gets 699 less kSidebarWidth; bounds too narrow for the side pages give 0
  // instead of a negative width.
  const double content_width =
      std::fmax(0.0, bounds.width - kSidebarWidth - inspector_extent - 1.0);

  // The sidebar and inspector keep their own widths in any mode but stacked, the inspector even
  // while hidden. The other pages get the reduced width only when side by side.
  const auto width_of = [&](NodeId child) {
    if (!stacked && sidebar == child) return kSidebarWidth;
    if (!stacked && inspector == child) return state.inspector_width;
    return side_by_side ? content_width : bounds.width;
  };
  for (NodeId child : children) {
    std::optional<Size> explicit_size;
    {
      // The borrow ends with this block, so the size map is not held while the child is placed.
      const auto sizes = state.explicit_sizes->borrow();
      if (const auto it = sizes->find(child); it != sizes->end()) explicit_size = it->second;
    }
    // A recorded size replaces both the computed width and the full height.
    const Size s = explicit_size ? *explicit_size : Size{width_of(child), bounds.height};
    detail::place_ltr(ctx, child, {0.0, 0.0, s.width, s.height});
  }
}

}  // namespace qor_core
