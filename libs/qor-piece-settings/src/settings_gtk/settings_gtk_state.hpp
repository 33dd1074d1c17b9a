#pragma once
// The per-thread record of the settings renderers: the row and slot registries, the widths slot
// hosts reported, and the one key counter row keys and slot keys come from. Created on first use,
// torn down with the thread's other records before GTK goes. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "qor/borrow_cell.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "settings_gtk/panel_state.hpp"

namespace qor_piece_settings::detail {

// What the row registry keeps of one row node's widget.
struct RowWidgets {
  qor_core::GRef<GtkWidget> row;         // the AdwActionRow
  qor_core::GRef<GtkWidget> suffix_box;  // sized by the row layout to make room for the control
  std::uint64_t key = 0;
};

struct SettingsGtkState {
  SettingsGtkState();

  // Row node widget (the outer GtkFixed) → its row; removing an entry also drops the row key's
  // suffix box.
  qor_contract::WidgetRecords<RowWidgets> rows;
  // Row key → suffix box.
  qor::BorrowCell<std::unordered_map<std::uint64_t, qor_core::GRef<GtkWidget>>> suffix_boxes;
  std::uint64_t key_counter = 0;
  // Slot key → the slot renderer's GtkFixed.
  qor::BorrowCell<std::unordered_map<std::uint64_t, qor_core::GRef<GtkWidget>>> slot_widgets;
  // The slot renderer's GtkFixed → slot key; removing an entry also drops the key's widget.
  qor_contract::WidgetRecords<std::uint64_t> slot_keys;
  // Slot key → the last width a slot host reported.
  qor::BorrowCell<std::unordered_map<std::uint64_t, double>> slot_widths;
  // Panel node widget (the GtkFixed) → its shell; removing an entry also drops the node's entry
  // and clears the current panel when it is that shell.
  qor_contract::WidgetRecords<SharedShell> panels;
  // Panel node (64-bit form) → its shell.
  qor::BorrowCell<std::unordered_map<std::uint64_t, SharedShell>> panel_nodes;
  qor::BorrowCell<std::optional<CurrentPanel>> current_panel;
  // The list boxes that hold a group's rows, named by their group.
  qor_contract::ObjectRecords<qor_contract::Marker> group_lists{"qor-settings-group-list",
                                                                qor_contract::OnUnmount::keep};
  bool list_style_installed = false;
  // The list style sheet once loaded; the display holds it too.
  qor_core::GRef<GtkCssProvider> list_style;
};

SettingsGtkState& settings_gtk_state();
// The record when it exists; never creates it.
SettingsGtkState* peek_settings_gtk_state() noexcept;

// The next key of this thread's counter: 1 first, never reused.
std::uint64_t next_settings_key();

}  // namespace qor_piece_settings::detail

namespace qor_piece_settings::detail {

// Gives the row key's suffix box this width request when it has another one; nothing for a key
// without a box (a row on a backend without these widgets).
void set_suffix_width(std::uint64_t row_key, int width);

}  // namespace qor_piece_settings::detail
