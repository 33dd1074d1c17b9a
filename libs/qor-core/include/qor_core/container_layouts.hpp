#pragma once
// The general containers: stacks along one axis, flows that wrap into rows or equal columns,
// scroll areas and overlays. Stacks, flows and overlays see a node's effective children.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qor_core/layout.hpp"

namespace qor_core {

// The children in order, each transparent child replaced (recursively) by its own children.
std::vector<NodeId> flatten_children(LayoutCtx& ctx, std::span<const NodeId> children);

// One size per child along a row (horizontal) or column: natural sizes first, then shortage
// absorbed by later children, remaining-height children, then shares for fill children and spacers.
std::vector<Size> distribute_along_axis(bool horizontal, LayoutCtx& ctx,
                                        std::span<const NodeId> children, double spacing,
                                        SizeProposal proposal);

struct FlowRow {
  std::size_t first = 0;
  std::size_t end = 0;  // one past the row's last child
  double height = 0.0;
};

struct FlowRows {
  std::vector<Size> sizes;
  std::vector<FlowRow> rows;
};

FlowRows flow_rows(bool equal_columns, LayoutCtx& ctx, std::span<const NodeId> children,
                   double column_spacing, std::optional<double> width);

struct StackAlignment {
  static constexpr std::uint8_t kStart = 0;
  static constexpr std::uint8_t kCenter = 1;
  static constexpr std::uint8_t kEnd = 2;
  static constexpr std::uint8_t kBaseline = 3;  // a column treats it as center
};

class StackLayout final : public Layout {
 public:
  StackLayout(double spacing, std::uint8_t alignment, bool horizontal) noexcept
      : spacing(spacing), alignment(alignment), horizontal(horizontal) {}
  QOR_LAYOUT_OPERATIONS;

  const double spacing;
  const std::uint8_t alignment;
  const bool horizontal;
};

class FlowLayout final : public Layout {
 public:
  FlowLayout(double column_spacing, double row_spacing, std::uint8_t row_alignment,
             bool equal_columns) noexcept
      : column_spacing(column_spacing),
        row_spacing(row_spacing),
        row_alignment(row_alignment),
        equal_columns(equal_columns) {}
  QOR_LAYOUT_OPERATIONS;

  const double column_spacing;
  const double row_spacing;
  const std::uint8_t row_alignment;  // 0 top, 1 middle, 2 bottom, 3 middle
  const bool equal_columns;
};

class ScrollLayout final : public Layout {
 public:
  // Vertical leaves the content's height unconstrained, horizontal its width.
  explicit ScrollLayout(Orientation axis) noexcept : axis(axis) {}
  QOR_LAYOUT_OPERATIONS;

  const Orientation axis;
};

// A navigation page's vertical scroll area: placed as a vertical `ScrollLayout`, but measured as
// high as its page (measured without a height limit) up to the proposed height, so a page shown
// outside a window takes the room its content needs and no more.
class PageScrollLayout final : public Layout {
 public:
  QOR_LAYOUT_OPERATIONS;
};

class OverlayLayout final : public Layout {
 public:
  // `alignment` 0 to 8: rows top, center, bottom; columns leading, center, trailing.
  OverlayLayout(bool first_child_sizes, std::uint8_t alignment) noexcept
      : first_child_sizes(first_child_sizes), alignment(alignment) {}
  QOR_LAYOUT_OPERATIONS;

  const bool first_child_sizes;
  const std::uint8_t alignment;
};

}  // namespace qor_core
