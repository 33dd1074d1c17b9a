/*
 * Breaks children into rows, either in equal columns or by free wrapping. `flow_rows` measures
 * each child at its natural size, then groups the sizes into rows of index ranges with their
 * heights. Measuring and placing both call it on the flattened child list, so they break alike
 * when given the same width. Without a width everything stays on one row.
 */
#include <array>
#include <cmath>

#include "layout_impl.hpp"
#include "qor/num.hpp"
#include "qor_core/container_layouts.hpp"

namespace qor_core {
namespace {

// Consecutive groups of `per_row` children.
std::vector<FlowRow> fixed_rows(const std::vector<Size>& sizes, std::size_t per_row) {
  std::vector<FlowRow> rows;
  for (std::size_t first = 0; first < sizes.size();) {
    // Taking the smaller count first keeps `first + per_row` from overflowing when the column
    // count is huge. Seven sizes by three give [0,3), [3,6), [6,7). `per_row` must be at least 1
    // here, or `first` would never advance.
    const std::size_t end = first + std::min(per_row, sizes.size() - first);
    double height = 0.0;
    for (std::size_t i = first; i < end; ++i) height = std::fmax(height, sizes[i].height);
    rows.push_back({first, end, height});
    first = end;
  }
  return rows;
}

void equal_columns_rows(FlowRows& out, LayoutCtx& ctx, std::span<const NodeId> children,
                        double column_spacing, std::optional<double> width) {
  const std::size_t n = children.size();
  double widest = 0.0;
  for (const Size& s : out.sizes) widest = std::fmax(widest, s.width);

  std::size_t columns = n;
  double cell = widest;
  if (width) {
    const double W = *width;
    if (widest > 0.0) {
      // k columns need k * widest + (k - 1) * spacing, so adding one spacing to both sides turns
      // the fit into a division. Width 350, widest 100 and spacing 10 give 360 / 110, so 3
      // columns.
      const double fit = std::floor((W + column_spacing) / (widest + column_spacing));
      // A child wider than the line still gets one column; the cell is then cut to the line width
      // below.
      columns = std::max<std::size_t>(1, qor::sat_cast<std::size_t>(fit));
    }
    bool any_fill = false;
    for (NodeId child : children) any_fill = any_fill || ctx.child_hints(child).fill_width;
    const double k = static_cast<double>(columns);
    // One child that fills is enough to widen all the cells: in the example above each becomes
    // (350 - 20) / 3 = 110 instead of 100.
    const double m = any_fill ? std::fmax((W - column_spacing * (k - 1.0)) / k, widest) : widest;
    cell = std::fmin(m, W);
  }
  cell = finite_extent(cell);
  for (std::size_t i = 0; i < n; ++i) {
    // Heights are measured again because content may wrap differently at the cell width; the row
    // heights below depend on them.
    out.sizes[i] = {cell, ctx.measure_child(children[i], {cell, std::nullopt}).height};
  }
  out.rows = fixed_rows(out.sizes, std::max<std::size_t>(columns, 1));
}

void free_flow_rows(FlowRows& out, double column_spacing, double width) {
  const std::vector<Size>& sizes = out.sizes;
  FlowRow row;
  double running = 0.0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // The first child of a row is accepted even when too wide, so no row stays empty. The half
    // unit absorbs rounding: at width 100 and spacing 10, a 60 followed by 30.4 stays on the row,
    // while 30.6 wraps.
    if (row.end > row.first && running + column_spacing + sizes[i].width > width + 0.5) {
      out.rows.push_back(row);
      row = {i, i, 0.0};
    }
    running = row.end == row.first ? sizes[i].width : running + column_spacing + sizes[i].width;
    row.height = std::fmax(row.height, sizes[i].height);
    row.end = i + 1;
  }
  // The loop only stores a row when the next one starts, so the last is still open here.
  if (row.end > row.first) out.rows.push_back(row);
}

// Share of the spare row height that goes above a child, indexed by `row_alignment`; indexes past
// the end fall back to 0, the top.
constexpr std::array<double, 4> kRowAlignmentFactor = {0.0, 0.5, 1.0, 0.5};

}  // namespace

FlowRows flow_rows(bool equal_columns, LayoutCtx& ctx, std::span<const NodeId> children,
                   double column_spacing, std::optional<double> width) {
  FlowRows out;
  out.sizes.reserve(children.size());
  for (NodeId child : children) out.sizes.push_back(ctx.measure_child(child, {}));
  if (equal_columns) {
    equal_columns_rows(out, ctx, children, column_spacing, width);
  } else if (width) {
    free_flow_rows(out, column_spacing, *width);
  } else {
    out.rows = fixed_rows(out.sizes, out.sizes.size());
  }
  return out;
}

Size FlowLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                         SizeProposal proposal) const {
  std::vector<NodeId> storage;
  const std::span<const NodeId> kids = detail::effective_children(ctx, children, storage);
  if (kids.empty()) return {};
  const FlowRows flow = flow_rows(equal_columns, ctx, kids, column_spacing, proposal.width);
  // There is at least one child and so at least one row, which keeps the unsigned subtraction from
  // wrapping.
  double height = row_spacing * static_cast<double>(flow.rows.size() - 1);
  for (const FlowRow& row : flow.rows) height += row.height;
  double width = column_spacing * static_cast<double>(kids.size() - 1);
  for (const Size& s : flow.sizes) width += s.width;
  // A proposed width is taken whole even if the rows are narrower. The summed width serves only
  // the case without one, where all children share a single row.
  return finite_size({proposal.width.value_or(width), height});
}

void FlowLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  std::vector<NodeId> storage;
  const std::span<const NodeId> kids = detail::effective_children(ctx, children, storage);
  if (kids.empty()) return;
  // Rows are broken again for the final width, which can differ from the measured proposal.
  const FlowRows flow = flow_rows(equal_columns, ctx, kids, column_spacing, bounds.width);
  const double factor =
      row_alignment < kRowAlignmentFactor.size() ? kRowAlignmentFactor[row_alignment] : 0.0;
  double top = 0.0;
  for (const FlowRow& row : flow.rows) {
    double x = 0.0;
    for (std::size_t i = row.first; i < row.end; ++i) {
      const Size s = flow.sizes[i];
      // A child of height 20 in a row of 40 with factor 0.5 starts 10 below the top of the row.
      const double y = top + std::fmax(0.0, (row.height - s.height) * factor);
      detail::place(ctx, kids[i], {x, y, s.width, s.height});
      x += s.width + column_spacing;
    }
    top += row.height + row_spacing;
  }
}

std::optional<double> FlowLayout::baseline(LayoutCtx&, std::span<const NodeId>, double,
                                           double) const {
  return std::nullopt;
}

}  // namespace qor_core
