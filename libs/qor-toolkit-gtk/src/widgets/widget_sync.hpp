#pragma once

// Native views built from several widgets, kept in step with the framework's state by changing
// only what differs. Each change is made with the record's syncing flag raised, so the widgets'
// own handlers report only the user's actions. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/update_records.hpp"

namespace qor_toolkit_gtk {

// A picker shows its options in exactly one form: toggle buttons, radio-style check buttons or a
// drop-down. Option j is button j or drop-down item j.
struct PickerRecord {
  std::uint64_t node = 0;  // where option buttons report a choice
  std::vector<qor_core::GRef<GtkWidget>> toggle_buttons;
  std::vector<qor_core::GRef<GtkWidget>> check_buttons;
  bool toggle_style = false;  // option buttons are toggle buttons (style 1), else check buttons
  std::shared_ptr<bool> syncing = std::make_shared<bool>(false);
  qor_core::GRef<GtkDropDown> drop_down;
};

// This thread's pickers, keyed by the picker widget.
qor_contract::WidgetRecords<PickerRecord>& picker_registry();

// Makes option button `index` (toggle or check button) report a selection (kind 6 with the
// index) to `node` when the user activates it.
void connect_picker_option(GtkWidget* button, std::uint64_t node, std::size_t index,
                           const std::shared_ptr<bool>& syncing);

// Shows the given option labels, keeping the selection where it can. False without a record.
bool sync_choice_group(GtkWidget* picker, const std::vector<std::string>& options);

// Selects option `index`; an index beyond the options changes nothing. False without a record.
bool sync_toggle_active(GtkWidget* picker, std::uint64_t index);

// A picker's state as automation inspects it.
struct NativeState {
  enum class Kind : std::uint8_t { NotPicker = 0, NoSelection = 1, Selected = 2 };
  Kind kind = Kind::NotPicker;
  std::string text;  // the selected option's text
  friend bool operator==(const NativeState&, const NativeState&) = default;
};
NativeState describe_native_state(GtkWidget* picker);

// Applies a text-area update: a new text replaces the buffer only when it differs byte for
// byte; the editable flag is set as given. False without a record.
bool sync_text_view(GtkWidget* text_area, const qor_core::TextAreaUpdate& update);

// The buffer's whole text, hidden characters left out.
std::string text_view_text(GtkTextBuffer* buffer);

// The text area's current text; nothing without a record.
std::optional<std::string> text_area_text(GtkWidget* text_area);

}  // namespace qor_toolkit_gtk
