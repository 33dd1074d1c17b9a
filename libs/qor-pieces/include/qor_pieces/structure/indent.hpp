#pragma once
// `Indent`: one child shifted towards the trailing side by level × step. The level lives in a
// shared cell that the layout reads at every measure and place, so its writer moves the child by
// changing the cell and laying out again, without a rebuild. The tree mirrors the inset for
// right-to-left text.

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decorated.hpp"

namespace qor_pieces {

using IndentLevel = std::shared_ptr<qor::BorrowCell<double>>;

inline IndentLevel make_indent_level(double level) {
  return std::make_shared<qor::BorrowCell<double>>(level);
}

// Measures the child inset by level × step (a proposal narrower than the inset proposes 0);
// places it at x = min(inset, frame width) with the rest of the width and the whole height.
// Neither clamps a negative inset. No baseline.
class IndentLayout final : public qor_core::Layout {
 public:
  IndentLayout(IndentLevel level, double step) noexcept : level_(std::move(level)), step_(step) {}
  qor_core::Size measure(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
                         qor_core::SizeProposal proposal) const override;
  void place(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
             qor_core::Rect bounds) const override;
  std::optional<double> baseline(qor_core::LayoutCtx& ctx,
                                 std::span<const qor_core::NodeId> children, double width,
                                 double height) const override;

 private:
  double inset() const;
  IndentLevel level_;
  double step_;
};

class Indent : public Decoratable<Indent> {
 public:
  Indent(IndentLevel level, qor_core::AnyPiece child, double step)
      : level_(std::move(level)), child_(std::move(child)), step_(step) {}
  template <qor_core::Piece P>
  Indent(IndentLevel level, P child, double step)
      : Indent(std::move(level), qor_core::box_piece(std::move(child)), step) {}

  // Answers the "qor.container" node; the child is its only child.
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  IndentLevel level_;
  qor_core::AnyPiece child_;
  double step_;
};

}  // namespace qor_pieces
