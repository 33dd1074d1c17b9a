/*
 * Arranges children in a row or column with fixed spacing. measure(), place() and baseline() each
 * resolve the effective children and run distribute() again, so sizes follow from the extents
 * given to that call and are not carried over from measuring to placing. Axis maps main and cross
 * onto width and height, letting one algorithm serve both directions. The main axis is handed out
 * in stages: measured children first, then those taking the remaining height, and last the spacers
 * and filling children, which share what is left equally.
 */
#include <cmath>

#include "layout_impl.hpp"
#include "qor_core/container_layouts.hpp"

namespace qor_core {
namespace {

// Both arrays are indexed like the children passed to distribute().
struct Distribution {
  explicit Distribution(std::size_t n) : sizes(n), hints(n) {}
  detail::ScratchArray<Size> sizes;
  detail::ScratchArray<LayoutHints> hints;
};

// Along one axis: `main` is width for a row and height for a column, `cross` the other one.
struct Axis {
  bool horizontal;
  double main(Size s) const { return horizontal ? s.width : s.height; }
  double cross(Size s) const { return horizontal ? s.height : s.width; }
  SizeProposal proposal(std::optional<double> main, std::optional<double> cross) const {
    return horizontal ? SizeProposal{main, cross} : SizeProposal{cross, main};
  }
  Size size(double main, double cross) const {
    return horizontal ? Size{main, cross} : Size{cross, main};
  }
  bool fills_main(const LayoutHints& h) const { return horizontal ? h.fill_width : h.fill_height; }
  bool fills_cross(const LayoutHints& h) const { return horizontal ? h.fill_height : h.fill_width; }
};

Distribution distribute(const Axis& axis, LayoutCtx& ctx, std::span<const NodeId> children,
                        double spacing, SizeProposal proposal) {
  const std::size_t n = children.size();
  Distribution d(n);
  // Must come before the gap count, where n - 1 would wrap around for an empty list.
  if (n == 0) return d;
  const std::optional<double> main = axis.horizontal ? proposal.width : proposal.height;
  const std::optional<double> cross = axis.horizontal ? proposal.height : proposal.width;
  const double gaps = static_cast<double>(n - 1) * spacing;

  enum class Role : std::uint8_t { kMeasured, kFill, kRemaining };
  // Reads d.hints, so it is valid for a child only once the loop below has stored that child's
  // hints. Filling wins over taking the remaining height, which counts in columns only.
  const auto role = [&](std::size_t i) {
    const LayoutHints& h = d.hints[i];
    if (h.spacer || axis.fills_main(h)) return Role::kFill;
    if (!axis.horizontal && h.takes_remaining_height) return Role::kRemaining;
    return Role::kMeasured;
  };
  std::size_t fill_count = 0;
  bool any_remaining = false;
  double total = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    d.hints[i] = ctx.child_hints(children[i]);
    const Role r = role(i);
    if (r == Role::kFill) {
      ++fill_count;
    } else if (r == Role::kRemaining) {
      any_remaining = true;
    } else {
      // No main extent is proposed, so the child answers with its natural length.
      d.sizes[i] = ctx.measure_child(children[i], axis.proposal(std::nullopt, cross));
      total += axis.main(d.sizes[i]);
    }
  }

  // Earlier children keep their natural size; later ones absorb a shortage, down to 0.
  if (main) {
    const double available = std::fmax(0.0, *main - gaps);
    if (total > available) {
      // Rebuilds the total child by child. With 200 available and natural lengths of 120, 60 and
      // 50, the first two fit and leave 20, so the third is asked again with 20. A child may still
      // answer more than it was offered; the remainder then stops at 0 and total keeps the excess.
      double remaining = available;
      total = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        if (role(i) != Role::kMeasured) continue;
        if (axis.main(d.sizes[i]) > remaining) {
          d.sizes[i] = ctx.measure_child(children[i], axis.proposal(remaining, cross));
        }
        total += axis.main(d.sizes[i]);
        remaining = std::fmax(0.0, remaining - axis.main(d.sizes[i]));
      }
    }
  }

  for (std::size_t i = 0; any_remaining && i < n; ++i) {
    if (role(i) != Role::kRemaining) continue;
    std::optional<double> left;
    // Since total grows with each of these children, the first is offered all the space left and a
    // second only what the first did not use. Without a main proposal they are measured at their
    // natural height.
    if (main) left = std::fmax(0.0, *main - total - gaps);
    d.sizes[i] = ctx.measure_child(children[i], axis.proposal(left, cross));
    total += axis.main(d.sizes[i]);
  }

  if (fill_count > 0) {
    std::optional<double> share;
    // A row of 300 with spacing 10, one measured child of 80, a filling child and a spacer has 300
    // - 80 - 20 = 200 left, so each of the two gets 100.
    if (main) share = std::fmax(0.0, *main - total - gaps) / static_cast<double>(fill_count);
    for (std::size_t i = 0; i < n; ++i) {
      if (role(i) != Role::kFill) continue;
      if (d.hints[i].spacer) {
        // A spacer is never measured and adds nothing to the cross extent. Without a main proposal
        // it collapses to 0.
        d.sizes[i] = axis.size(share.value_or(0.0), 0.0);
      } else {
        d.sizes[i] = ctx.measure_child(children[i], axis.proposal(share, cross));
      }
    }
  }
  return d;
}

// Needs at least one size for the gap count to hold; measure() and place() return early when there
// are no children.
double main_content(const Axis& axis, const detail::ScratchArray<Size>& sizes, double spacing) {
  double sum = 0.0;
  for (const Size& s : sizes.view()) sum += axis.main(s);
  return sum + static_cast<double>(sizes.size() - 1) * spacing;
}

}  // namespace

// Uses the children exactly as given, without the effective_children step that the StackLayout
// methods apply first.
std::vector<Size> distribute_along_axis(bool horizontal, LayoutCtx& ctx,
                                        std::span<const NodeId> children, double spacing,
                                        SizeProposal proposal) {
  const Distribution d = distribute(Axis{horizontal}, ctx, children, spacing, proposal);
  return {d.sizes.view().begin(), d.sizes.view().end()};
}

Size StackLayout::measure(LayoutCtx& ctx, std::span<const NodeId> children,
                          SizeProposal proposal) const {
  std::vector<NodeId> storage;
  const std::span<const NodeId> kids = detail::effective_children(ctx, children, storage);
  if (kids.empty()) return {};
  const Axis axis{horizontal};
  const Distribution d = distribute(axis, ctx, kids, spacing, proposal);
  const std::optional<double> main = horizontal ? proposal.width : proposal.height;
  const std::optional<double> cross = horizontal ? proposal.height : proposal.width;

  bool fills_main = false;
  bool fills_cross = false;
  for (const LayoutHints& h : d.hints.view()) {
    fills_main = fills_main || h.spacer || axis.fills_main(h);
    fills_cross = fills_cross || axis.fills_cross(h);
  }
  const double content = main_content(axis, d.sizes, spacing);
  // A filling child stretches the stack to the proposal but never below its content: with 200
  // proposed, content of 260 still answers 260, and content of 150 answers 200.
  const double main_extent = main && fills_main ? std::fmax(*main, content) : content;

  double cross_content = 0.0;
  for (const Size& s : d.sizes.view()) cross_content = std::fmax(cross_content, axis.cross(s));
  if (horizontal && alignment == StackAlignment::kBaseline) {
    std::optional<double> ascent;
    double descent = 0.0;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      // Aligned baselines can need more height than the tallest child. Heights 20 and 30 with
      // baselines at 15 and 10 give an ascent of 15 and a descent of 20, so the row needs 35.
      const auto b = ctx.child_baseline(kids[i], d.sizes[i].width, d.sizes[i].height);
      if (!b) continue;
      ascent = ascent ? std::fmax(*ascent, *b) : *b;
      descent = std::fmax(descent, d.sizes[i].height - *b);
    }
    if (ascent) cross_content = std::fmax(cross_content, *ascent + descent);
  }
  // Unlike the main axis, a filled cross axis takes the proposal even when the content is larger.
  const double cross_extent = cross && fills_cross ? *cross : cross_content;
  return finite_size(axis.size(main_extent, cross_extent));
}

void StackLayout::place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const {
  std::vector<NodeId> storage;
  const std::span<const NodeId> kids = detail::effective_children(ctx, children, storage);
  if (kids.empty()) return;
  const Axis axis{horizontal};
  const Size node{bounds.width, bounds.height};
  const Distribution d = distribute(axis, ctx, kids, spacing, {bounds.width, bounds.height});
  const detail::ScratchArray<Size>& sizes = d.sizes;
  const double main_extent = axis.main(node);
  const double cross_extent = axis.cross(node);
  // Half a unit of tolerance keeps rounding from counting as overflow, and a stack with almost no
  // main extent reports none.
  if (main_extent > 0.5 && main_content(axis, sizes, spacing) > main_extent + 0.5) {
    ctx.report_overflow();
  }

  const bool by_baseline = horizontal && alignment == StackAlignment::kBaseline;
  std::vector<std::optional<double>> baselines;
  double ascent = 0.0;
  if (by_baseline) {
    baselines.resize(kids.size());
    bool any = false;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      baselines[i] = ctx.child_baseline(kids[i], sizes[i].width, sizes[i].height);
      // The first baseline replaces the initial 0 instead of being compared with it, so a negative
      // one is kept.
      if (baselines[i]) ascent = any ? std::fmax(ascent, *baselines[i]) : *baselines[i];
      any = any || baselines[i].has_value();
    }
  }

  double main_pos = 0.0;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const double free = cross_extent - axis.cross(sizes[i]);
    double cross_pos = 0.0;
    if (by_baseline && baselines[i]) {
      // Moves the child down until its baseline meets the largest one: with an ascent of 15, a
      // baseline at 10 gives an offset of 5.
      cross_pos = ascent - *baselines[i];
    } else if (alignment == StackAlignment::kEnd) {
      cross_pos = std::fmax(0.0, free);
    } else if (alignment != StackAlignment::kStart) {
      // Also reached in a baseline row by children without a baseline, which are centred. A child
      // larger than the cross extent starts at 0 rather than before the edge.
      cross_pos = std::fmax(0.0, free * 0.5);
    }
    const Rect rect = horizontal ? Rect{main_pos, cross_pos, sizes[i].width, sizes[i].height}
                                 : Rect{cross_pos, main_pos, sizes[i].width, sizes[i].height};
    detail::place(ctx, kids[i], rect);
    main_pos += axis.main(sizes[i]) + spacing;
  }
}

std::optional<double> StackLayout::baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                            double width, double height) const {
  std::vector<NodeId> storage;
  const std::span<const NodeId> kids = detail::effective_children(ctx, children, storage);
  const Distribution d = distribute(Axis{horizontal}, ctx, kids, spacing, {width, height});
  const detail::ScratchArray<Size>& sizes = d.sizes;
  std::optional<double> answer;
  double offset = 0.0;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const auto b = ctx.child_baseline(kids[i], sizes[i].width, sizes[i].height);
    if (horizontal) {
      // A row answers with its largest baseline, the same line place() aligns to under kBaseline.
      if (b) answer = answer ? std::fmax(*answer, *b) : *b;
    } else {
      // A column answers with the first child that has a baseline, moved down by everything above
      // it: after a child 30 high without one and spacing 8, a baseline at 12 answers 50.
      if (b) return offset + *b;
      offset += sizes[i].height + spacing;
    }
  }
  return answer;
}

}  // namespace qor_core
