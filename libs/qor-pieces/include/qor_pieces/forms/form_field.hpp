#pragma once
// The accessible label of a form field: the row's label text, unless the field already carries a
// label of its own (which wins). A reactive text keeps the field's label in step with it, for
// instance across a language change.

#include <string>

#include "qor_core/node_id.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

// Sets only the accessible label of `field` (its other accessibility fields stay as they are),
// and for a reactive `label` again after every change. A field that no longer exists gets
// nothing.
void label_form_field(qor_core::NodeId field, Source<std::string> label);

// The form row's step that labels its field.
inline void form_field_apply(qor_core::NodeId field, Source<std::string> label) {
  label_form_field(field, std::move(label));
}

}  // namespace qor_pieces
