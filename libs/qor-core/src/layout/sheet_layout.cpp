/*
 * Places the two children of a modal layer: the first covers the whole layer and the second gets
 * the centred frame from sheet_frame(), which treats both axes alike through sheet_axis(). Further
 * children are not placed.
 */
#include <cmath>

#include "layout/window_layouts.hpp"
#include "layout_impl.hpp"

namespace qor_core {
namespace {

struct SheetAxis {
  double margin;
  double minimum;
  double maximum;
  double large_maximum;
};

constexpr SheetAxis kSheetWidth{40.0, 320.0, 640.0, 1040.0};
constexpr SheetAxis kSheetHeight{80.0, 300.0, 620.0, 880.0};

// Size and offset along one axis; the minimum never makes the sheet larger than the layer.
std::pair<double, double> sheet_axis(double extent, const SheetAxis& axis, bool large) {
  const double maximum = large ? axis.large_maximum : axis.maximum;
  // The outer minimum comes last so that the layer's extent beats axis.minimum. For the regular
  // width, a layer of 1000 gives 640, 500 gives 460, and 300 gives 300 rather than 320.
  const double size =
      std::fmin(extent, std::fmin(maximum, std::fmax(axis.minimum, extent - axis.margin)));
  // Rounded down to a whole offset: 361 left over gives 180, not 180.5.
  return {std::floor((extent - size) * 0.5), size};
}

}  // namespace

Rect sheet_frame(Size layer, bool large) noexcept {
  const auto [x, width] = sheet_axis(layer.width, kSheetWidth, large);
  const auto [y, height] = sheet_axis(layer.height, kSheetHeight, large);
  return finite_rect({x, y, width, height});
}

Size SheetLayout::measure(LayoutCtx&, std::span<const NodeId>, SizeProposal proposal) const {
  return finite_size({proposal.width.value_or(0.0), proposal.height.value_or(0.0)});
}

void SheetLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  if (children.empty()) return;
  // Child order matters: build_modal_layer appends the scrim first and the sheet second.
  detail::place(ctx, children[0], {0.0, 0.0, bounds.width, bounds.height});
  if (children.size() < 2) return;
  detail::place(ctx, children[1], sheet_frame({bounds.width, bounds.height}, large));
}

std::optional<double> SheetLayout::baseline(LayoutCtx&, std::span<const NodeId>, double,
                                            double) const {
  return std::nullopt;
}

}  // namespace qor_core
