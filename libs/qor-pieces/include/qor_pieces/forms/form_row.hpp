#pragma once
// `FormRow`: one labelled row of a form. Its build makes a layout node with `FormRowLayout` over
// the form's shared label column, builds a label with the row's text and then the field under
// it, and gives the field the row's text as its accessible label (unless it has its own).

#include <string>
#include <utility>

#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/forms/form_layouts.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

class FormRow : public Decoratable<FormRow> {
 public:
  FormRow(FormLabelCell column, Source<std::string> label, qor_core::AnyPiece field)
      : column_(std::move(column)), label_(std::move(label)), field_(std::move(field)) {}
  template <qor_core::Piece P>
  FormRow(FormLabelCell column, Source<std::string> label, P field)
      : FormRow(std::move(column), std::move(label), qor_core::box_piece(std::move(field))) {}

  // Answers the row's layout node, which fills the width it is given.
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  FormLabelCell column_;
  Source<std::string> label_;
  qor_core::AnyPiece field_;
};

}  // namespace qor_pieces
