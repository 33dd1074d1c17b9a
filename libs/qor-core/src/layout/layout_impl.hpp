#pragma once
// Small helpers every concrete layout uses: measuring at a definite size and placing with
// sanitised rectangles, so no layout hands a NaN or infinite frame to the tree.

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qor_core/layout.hpp"

namespace qor_core::detail {

// `n` values, kept inline when there are few (most nodes have a handful of children), so a
// layout pass does not allocate per node.
template <class T, std::size_t N = 8>
class ScratchArray {
 public:
  explicit ScratchArray(std::size_t n) : size_(n) {
    if (n > N) heap_ = std::make_unique<T[]>(n);
  }
  T* data() noexcept { return heap_ ? heap_.get() : inline_.data(); }
  const T* data() const noexcept { return heap_ ? heap_.get() : inline_.data(); }
  T& operator[](std::size_t i) noexcept { return data()[i]; }
  const T& operator[](std::size_t i) const noexcept { return data()[i]; }
  std::size_t size() const noexcept { return size_; }
  std::span<const T> view() const noexcept { return {data(), size_}; }

 private:
  std::array<T, N> inline_{};
  std::unique_ptr<T[]> heap_;
  std::size_t size_;
};

// The effective children (transparent ones replaced by theirs): the given list itself when
// none is transparent, else a flattened copy kept in `storage`.
std::span<const NodeId> effective_children(LayoutCtx& ctx, std::span<const NodeId> children,
                                           std::vector<NodeId>& storage);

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

// The first child's baseline at the size it measures to for (width, height); none without
// children.
inline std::optional<double> measured_child_baseline(LayoutCtx& ctx,
                                                     std::span<const NodeId> children, double width,
                                                     double height) {
  if (children.empty()) return std::nullopt;
  const Size s = measure_at(ctx, children.front(), width, height);
  return ctx.child_baseline(children.front(), s.width, s.height);
}

}  // namespace qor_core::detail
