// The sheet a cover emulates where the backend has no sheets: a dimmed layer over the whole area
// and a centred panel, as large as the area allows within its limit.
#include <algorithm>
#include <memory>
#include <utility>

#include "qor_core/node_creation.hpp"
#include "qor_core/props.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_pieces/nav/cover.hpp"

namespace qor_pieces {
namespace {

constexpr qor_core::Size kSheetSmallest{320.0, 300.0};
constexpr qor_core::Size kSheetLimit{640.0, 620.0};
constexpr qor_core::Size kLargeSheetLimit{1040.0, 880.0};
constexpr double kSideMargins = 40.0;
constexpr double kTopAndBottomMargins = 80.0;
constexpr double kDimming = 0.32;
constexpr double kPanelRadius = 12.0;

// The panel's size in an area: the area less its margins, no smaller than the smallest sheet,
// no larger than the limit nor the area itself.
double panel_extent(double area, double margins, double smallest, double limit) {
  return std::min({std::max(smallest, area - margins), limit, std::max(area, 0.0)});
}

class SheetLayout final : public qor_core::Layout {
 public:
  explicit SheetLayout(qor_core::Size limit) : limit_(limit) {}

  qor_core::Size measure(qor_core::LayoutCtx&, std::span<const qor_core::NodeId>,
                         qor_core::SizeProposal proposal) const override {
    return {proposal.width.value_or(0.0), proposal.height.value_or(0.0)};
  }

  void place(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
             qor_core::Rect bounds) const override {
    if (children.empty()) return;
    ctx.place_child(children[0], {0.0, 0.0, bounds.width, bounds.height});
    if (children.size() < 2) return;
    const double width =
        panel_extent(bounds.width, kSideMargins, kSheetSmallest.width, limit_.width);
    const double height =
        panel_extent(bounds.height, kTopAndBottomMargins, kSheetSmallest.height, limit_.height);
    ctx.place_child(children[1],
                    {(bounds.width - width) / 2.0, (bounds.height - height) / 2.0, width, height});
  }

  std::optional<double> baseline(qor_core::LayoutCtx&, std::span<const qor_core::NodeId>, double,
                                 double) const override {
    return std::nullopt;
  }

 private:
  qor_core::Size limit_;
};

}  // namespace

qor_core::NodeId build_sheet_emulation(qor_core::AnyPiece content, qor_core::NodeId parent,
                                       bool large) {
  static const qor_core::SharedLayout full = std::make_shared<const qor_core::FullChildLayout>();
  const qor_core::LayoutHints fill{.fill_width = true, .fill_height = true};
  const qor_core::NodeId sheet = qor_core::add_container_node(
      parent, "qor.container", qor_core::ContainerProps{},
      std::make_shared<const SheetLayout>(large ? kLargeSheetLimit : kSheetLimit), fill, 0);
  qor_core::add_container_node(
      sheet, "qor.container",
      qor_core::ContainerProps{.background = qor_core::Color{0.0, 0.0, 0.0, kDimming}}, full, fill,
      0);
  const qor_core::NodeId panel = qor_core::add_container_node(
      sheet, "qor.container",
      qor_core::ContainerProps{.corner_radius = kPanelRadius,
                               .clip = true,
                               .surface_style = qor_core::SurfaceStyle::Background},
      full, fill, 0);
  qor_core::build_any(std::move(content), panel);
  return sheet;
}

}  // namespace qor_pieces
