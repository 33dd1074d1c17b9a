#pragma once
// A text field's entry options on its GtkEntry: hidden characters, input purpose and hints,
// editability and the maximum length. Main thread.

#include <gtk/gtk.h>

#include <cstdint>

#include "qor_core/text_entry_options.hpp"

namespace qor_toolkit_gtk {

struct EntryInput {
  GtkInputPurpose purpose = GTK_INPUT_PURPOSE_FREE_FORM;
  GtkInputHints hints = GTK_INPUT_HINT_NONE;
  friend bool operator==(const EntryInput&, const EntryInput&) = default;
};

// The purpose and hints of a content kind (its byte, kinds past the named ones included); a
// secure field is a password field, or a PIN field for digits.
EntryInput entry_input(std::uint8_t kind, bool secure);

// The maximum length GtkEntry is given: 0 (no limit) for none, else at most 65535.
int entry_max_length(const qor_core::TextEntryOptions& options);

// Applies the options when `widget` is a GtkEntry; anything else is left as it is.
void apply_text_field_options(GtkWidget* widget, const qor_core::TextEntryOptions& options);

}  // namespace qor_toolkit_gtk
