#pragma once

// The yardstick rows of the settings benchmarks, built by hand with libadwaita: an action row
// titled "Row <i>" whose suffix is, in turn, a switch, a drop-down or a text entry.

#include <adwaita.h>

#include <cstdint>
#include <string>

namespace qor_bench {

// Whether GTK and libadwaita are set up on a display, once per process.
inline bool have_adwaita_display() {
  static const bool display = [] {
    if (!gtk_init_check()) return false;
    adw_init();
    return true;
  }();
  return display;
}

// The kinds in turn: a switch, a picker, a text field.
enum class RowKind : std::uint8_t { Toggle = 0, Choice = 1, TextField = 2 };
inline RowKind kind_of(int row) { return static_cast<RowKind>(row % 3); }

// Row `index`; a text entry asks for `entry_width` pixels.
inline GtkWidget* hand_built_row(int index, int entry_width) {
  static const char* const kOptions[] = {"One", "Two", nullptr};
  const std::string title = "Row " + std::to_string(index);
  GtkWidget* row = adw_action_row_new();
  adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title.c_str());
  GtkWidget* control = nullptr;
  switch (kind_of(index)) {
    case RowKind::Toggle:
      control = gtk_switch_new();
      break;
    case RowKind::Choice:
      control = gtk_drop_down_new_from_strings(kOptions);
      break;
    case RowKind::TextField:
      control = gtk_entry_new();
      gtk_editable_set_text(GTK_EDITABLE(control), "text");
      gtk_widget_set_size_request(control, entry_width, -1);
      break;
  }
  gtk_widget_set_valign(control, GTK_ALIGN_CENTER);
  adw_action_row_add_suffix(ADW_ACTION_ROW(row), control);
  return row;
}

}  // namespace qor_bench
