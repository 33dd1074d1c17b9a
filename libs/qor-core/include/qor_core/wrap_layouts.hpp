#pragma once
// Single-child layouts behind the decorator modifiers (padding, fill, width limits, fixed frame,
// aspect ratio), the pass-through layouts of roots and plain containers, native leaves, and
// nodes sized from a shared cell. Each works on its node's first child as stored.

#include <memory>
#include <optional>
#include <span>

#include "qor/borrow_cell.hpp"
#include "qor_core/layout.hpp"

namespace qor_core {

class PaddingLayout final : public Layout {
 public:
  PaddingLayout(double top, double leading, double bottom, double trailing) noexcept
      : top(top), leading(leading), bottom(bottom), trailing(trailing) {}
  QOR_LAYOUT_OPERATIONS;
  const double top, leading, bottom, trailing;
};

class FillLayout final : public Layout {
 public:
  FillLayout(bool fill_width, bool fill_height) noexcept
      : fill_width(fill_width), fill_height(fill_height) {}
  QOR_LAYOUT_OPERATIONS;
  const bool fill_width, fill_height;
};

class MaxWidthLayout final : public Layout {
 public:
  explicit MaxWidthLayout(double max_width) noexcept : max_width(max_width) {}
  QOR_LAYOUT_OPERATIONS;
  const double max_width;
};

class MinWidthLayout final : public Layout {
 public:
  explicit MinWidthLayout(double min_width) noexcept : min_width(min_width) {}
  QOR_LAYOUT_OPERATIONS;
  const double min_width;
};

// A fixed width and/or height; an unset dimension follows the child.
class FrameLayout final : public Layout {
 public:
  FrameLayout(std::optional<double> width, std::optional<double> height) noexcept
      : width(width), height(height) {}
  QOR_LAYOUT_OPERATIONS;
  const std::optional<double> width, height;
};

// Keeps width ÷ height at `ratio`; with no proposal at all, the native view's intrinsic size.
class AspectRatioLayout final : public Layout {
 public:
  explicit AspectRatioLayout(double ratio) noexcept : ratio(ratio) {}
  QOR_LAYOUT_OPERATIONS;
  const double ratio;
};

// The child at its measured size in the top-leading corner.
class FirstChildLayout final : public Layout {
 public:
  QOR_LAYOUT_OPERATIONS;
};

// The child over the node's whole bounds.
class FullChildLayout final : public Layout {
 public:
  QOR_LAYOUT_OPERATIONS;
};

// A native leaf: its widget's own intrinsic size.
class LeafLayout final : public Layout {
 public:
  QOR_LAYOUT_OPERATIONS;
};

// Measures as the proposal (absent values 0) and gives every child the whole bounds.
class ProposalLayout final : public Layout {
 public:
  QOR_LAYOUT_OPERATIONS;
};

// Places every child (never mirrored) at a size decided outside layout; the pieces that use it
// decide how it measures.
class SharedSizeLayout : public Layout {
 public:
  using SizeCell = std::shared_ptr<qor::BorrowCell<std::optional<Size>>>;
  explicit SharedSizeLayout(SizeCell size) noexcept : size(std::move(size)) {}
  void place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const override;
  const SizeCell size;
};

}  // namespace qor_core
