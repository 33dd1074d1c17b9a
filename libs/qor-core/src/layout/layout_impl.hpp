#pragma once
// Small helpers every concrete layout uses: measuring at a definite size and placing with
// sanitised rectangles, so no layout hands a NaN or infinite frame to the tree.

#include <cmath>
#include <optional>
#include <span>

#include "qor_core/layout.hpp"

namespace qor_core::detail {

inline Size measure_at(LayoutCtx& ctx, NodeId child, double width, double height) {
  return ctx.measure_child(child, SizeProposal{width, height});
}

inline void place(LayoutCtx& ctx, NodeId child, Rect rect) {
  ctx.place_child(child, finite_rect(rect));
}

inline void place_ltr(LayoutCtx& ctx, NodeId child, Rect rect) {
  ctx.place_child_ltr(child, finite_rect(rect));
}

// A proposed extent less `by`, at least 0; absent stays absent.
inline std::optional<double> shrink(std::optional<double> v, double by) {
  if (!v) return std::nullopt;
  return std::fmax(0.0, *v - by);
}

// The first child's size for the proposal; (0, 0) without children.
inline Size first_child_size(LayoutCtx& ctx, std::span<const NodeId> children,
                             SizeProposal proposal) {
  if (children.empty()) return {};
  return finite_size(ctx.measure_child(children.front(), proposal));
}

// The child's baseline at the size it measures to for (width, height).
inline std::optional<double> measured_child_baseline(LayoutCtx& ctx, NodeId child, double width,
                                                     double height) {
  const Size s = measure_at(ctx, child, width, height);
  return ctx.child_baseline(child, s.width, s.height);
}

}  // namespace qor_core::detail
