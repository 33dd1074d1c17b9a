#pragma once
// Pickers and multi-line text areas: their widgets, what the user's changes send to the node, and
// the updates that keep them in step with their props. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qor/any_box.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/update_records.hpp"

namespace qor_toolkit_gtk {

// A drop-down (style 0), a row of linked toggle buttons (style 1) or a column of radio buttons,
// recorded in the picker registry. Foreign props: the placeholder label and its warning.
qor_core::GRef<GtkWidget> build_picker(qor::AnyRef props, std::uint64_t node);

// A picker update: enabled, new options, or a selection. Options of a drop-down, and a selection
// that arrives while such options wait, are applied at idle priority in posting order.
void sync_input_state(GtkWidget* picker, const qor_core::PickerUpdate& update);

// Shows new option labels on a picker, reporting later choices to its node; nothing for a widget
// that is not a picker.
void picker_update(GtkWidget* picker, const std::vector<std::string>& options);

// Options posted for drop-downs and not applied yet, on this thread.
std::uint64_t pending_picker_updates();

// An overlay of a scrolled text view and its placeholder label, recorded in the text-area
// registry. Foreign props: the placeholder label and its warning.
qor_core::GRef<GtkWidget> build_text_area(qor::AnyRef props, std::uint64_t node);

}  // namespace qor_toolkit_gtk
