#pragma once
// The layouts of forms and single-child containers.
//
// `FormRowLayout` lines up one form row: child 0 is the label, child 1 the field, 12 apart. The
// rows of one form share the widest label width seen so far, so every label ends at the same
// column and every field starts 12 after it. A row too narrow for label and field side by side
// stacks the field 6 below the label at the full width.
//
// `FillWidthLayout` stretches its one child to the whole proposed width.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "qor/borrow_cell.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/node_id.hpp"

namespace qor_pieces {

inline constexpr double kFormLabelGap = 12.0;
inline constexpr double kFormStackGap = 6.0;

// Shared by the rows of one form. The widest label only grows while the form lives: a row
// measured before a wider label was seen keeps the smaller column until it is measured again.
struct FormLabelColumn {
  double widest = 0.0;
  std::uint8_t form_byte = 0;  // the form's own; the rows never read it
};
using FormLabelCell = std::shared_ptr<qor::BorrowCell<FormLabelColumn>>;

// A column that starts at the form's minimum label width.
inline FormLabelCell make_form_label_cell(double min_label_width, std::uint8_t form_byte = 0) {
  return std::make_shared<qor::BorrowCell<FormLabelColumn>>(
      FormLabelColumn{min_label_width, form_byte});
}

class FormRowLayout final : public qor_core::Layout {
 public:
  explicit FormRowLayout(FormLabelCell column) noexcept : column_(std::move(column)) {}
  qor_core::Size measure(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
                         qor_core::SizeProposal proposal) const override;
  void place(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
             qor_core::Rect bounds) const override;
  std::optional<double> baseline(qor_core::LayoutCtx& ctx,
                                 std::span<const qor_core::NodeId> children, double width,
                                 double height) const override;

 private:
  struct Arrangement;
  Arrangement arrange(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
                      std::optional<double> width, std::optional<double> height) const;
  // max(label width, widest so far); a wider label becomes the widest.
  double label_column(double label_width) const;

  FormLabelCell column_;
};

class FillWidthLayout final : public qor_core::Layout {
 public:
  qor_core::Size measure(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
                         qor_core::SizeProposal proposal) const override;
  void place(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
             qor_core::Rect bounds) const override;
  // The child's at the size it measures to for the width.
  std::optional<double> baseline(qor_core::LayoutCtx& ctx,
                                 std::span<const qor_core::NodeId> children, double width,
                                 double height) const override;
};

}  // namespace qor_pieces
