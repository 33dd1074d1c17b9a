/*
 * Builds a full-width row node with a label and a field under it, then applies the label to the
 * field.
 */
#include "qor_pieces/forms/form_row.hpp"

#include <memory>

#include "qor_core/layout.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_pieces/forms/form_field.hpp"
#include "qor_pieces/leaves/label.hpp"

namespace qor_pieces {

qor_core::NodeId FormRow::build(qor_core::NodeId parent) && {
  qor_core::LayoutHints hints;
  hints.fill_width = true;
  const qor_core::NodeId row = qor_core::add_layout_node(
      parent, std::make_shared<const FormRowLayout>(std::move(column_)), hints, 0);
  // Built before the field because `FormRowLayout` takes child 0 as the label; it uses a copy, as
  // `label_` is needed again below.
  Label(label_).build(row);
  const qor_core::NodeId field = qor_core::build_any(std::move(field_), row);
  form_field_apply(field, std::move(label_));
  return row;
}

}  // namespace qor_pieces
