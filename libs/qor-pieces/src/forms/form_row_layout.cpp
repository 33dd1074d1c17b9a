/*
 * Lays out a form row: the label beside its field in a column shared between rows, or above the
 * field when the two do not fit. Measuring, placing and the baseline all go through `arrange`, so
 * they follow the same rules. The shared state is the widest label seen so far, which `arrange`
 * may raise even while measuring. The children must be the label and then the field; with fewer
 * than two, the layout does nothing.
 */
#include <algorithm>
#include <cmath>

#include "qor_core/geometry.hpp"
#include "qor_pieces/forms/form_layouts.hpp"

namespace qor_pieces {

using qor_core::finite_extent;
using qor_core::finite_size;
using qor_core::LayoutCtx;
using qor_core::NodeId;
using qor_core::Rect;
using qor_core::Size;
using qor_core::SizeProposal;

// Where a row puts its label and field, at a width (and, when placing, a height).
struct FormRowLayout::Arrangement {
  Size size;
  Rect label;
  Rect field;
  std::optional<double> baseline;
};

namespace {

// How far a field may pass the room beside the label before the row stacks.
constexpr double kStackTolerance = 0.5;

}  // namespace

// Returns the column width after counting this label. It only grows: labels of 80, 120 and 60 in
// turn give 80, 120 and 120. A row arranged before a wider label turned up keeps its old column
// until it is arranged again.
double FormRowLayout::label_column(double label_width) const {
  auto column = column_->borrow_mut();
  if (label_width > column->widest) column->widest = label_width;
  return column->widest;
}

FormRowLayout::Arrangement FormRowLayout::arrange(LayoutCtx& ctx, std::span<const NodeId> children,
                                                  std::optional<double> width,
                                                  std::optional<double> height) const {
  Arrangement a;
  const NodeId label = children[0];
  const NodeId field = children[1];
  if (width) width = finite_extent(*width);
  const Size l = finite_size(ctx.measure_child(label, {}));

  if (width) {
    // The stacking test uses this label's own width, not the shared column. If the gap were 10, a
    // width of 300 and a label of 80 would leave 210: a field of 210.4 stays beside the label, one
    // of 211 stacks.
    const double room = std::fmax(0.0, *width - l.width - kFormLabelGap);
    const Size beside = finite_size(ctx.measure_child(field, {room, std::nullopt}));
    if (beside.width > room + kStackTolerance) {
      // Stacked, the field may use the whole width, so it is measured again. This path returns
      // before `label_column`, so a stacked row's label does not widen the column for others.
      const Size f = finite_size(ctx.measure_child(field, {*width, std::nullopt}));
      const double field_top = l.height + kFormStackGap;
      a.size = {*width, field_top + f.height};
      a.label = {0.0, 0.0, std::fmin(l.width, *width), l.height};
      a.field = {0.0, field_top, std::fmin(f.width, *width), f.height};
      // The label sits at the top, so its baseline needs no offset.
      a.baseline = ctx.child_baseline(label, a.label.width, a.label.height);
      return a;
    }
  }

  // At least `l.width`, so the label's x below cannot be negative: a label of 80 in a column of
  // 120 starts at 40.
  const double column = label_column(l.width);
  std::optional<double> room;
  // Can be less than the room tested above, because another row's label may have widened the
  // column.
  if (width) room = std::fmax(0.0, *width - column - kFormLabelGap);
  const Size f = finite_size(ctx.measure_child(field, {room, std::nullopt}));
  const double field_width = room ? std::fmin(f.width, *room) : f.width;

  const std::optional<double> label_base = ctx.child_baseline(label, l.width, l.height);
  const std::optional<double> field_base = ctx.child_baseline(field, field_width, f.height);
  // Without both baselines, each part is centred by itself and the row reports no baseline.
  const bool aligned = label_base && field_base;
  double content_height = std::fmax(l.height, f.height);
  double ascent = 0.0;
  double pair_height = 0.0;
  if (aligned) {
    ascent = std::fmax(*label_base, *field_base);
    // Deepest part below the baseline plus the highest above it. A label 20 high with baseline 15
    // and a field 30 high with baseline 12 give 18 + 15 = 33, more than either height.
    pair_height = std::fmax(l.height - *label_base, f.height - *field_base) + ascent;
    content_height = std::fmax(content_height, pair_height);
  }
  // Uses the field's measured width, not the clamped one, so the size tells when the field wants
  // more than the room.
  a.size = {column + kFormLabelGap + f.width, content_height};
  if (width) a.size.width = std::fmax(a.size.width, *width);

  const double h = height ? finite_extent(*height) : content_height;
  double label_y = 0.0;
  double field_y = 0.0;
  if (aligned) {
    // For that pair in a height of 43, the top is 5, the label's y is 5, the field's y is 8 and
    // the shared baseline is 20. A height below the pair's starts at 0.
    const double top = std::fmax(0.0, (h - pair_height) / 2.0);
    label_y = top + ascent - *label_base;
    field_y = top + ascent - *field_base;
    a.baseline = top + ascent;
  } else {
    label_y = std::fmax(0.0, (h - l.height) / 2.0);
    field_y = std::fmax(0.0, (h - f.height) / 2.0);
  }
  // Labels end together on the column's trailing edge.
  a.label = {column - l.width, label_y, l.width, l.height};
  a.field = {column + kFormLabelGap, field_y, field_width, f.height};
  return a;
}

Size FormRowLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                            SizeProposal proposal) const {
  if (children.size() < 2) return {};
  return finite_size(arrange(ctx, children, proposal.width, std::nullopt).size);
}

void FormRowLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  if (children.size() < 2) return;
  const Arrangement a = arrange(ctx, children, bounds.width, bounds.height);
  ctx.place_child(children[0], qor_core::finite_rect(a.label));
  ctx.place_child(children[1], qor_core::finite_rect(a.field));
}

std::optional<double> FormRowLayout::baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                              double width, double height) const {
  if (children.size() < 2) return std::nullopt;
  return arrange(ctx, children, width, height).baseline;
}

}  // namespace qor_pieces
