#pragma once
// The GTK side of the settings rows and slots: the row's native list, the slot host widget and
// its width reports, and the renderer registrations of the settings kinds. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "qor_contract/renderer_registration.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_piece_settings/settings_row_piece.hpp"

namespace qor_piece_settings {

// The settings list's style sheet: five rules, one a line.
extern const std::string_view kListStyleSheet;

// The widget of a row node: a GtkFixed holding a one-row list with the action row. Installs the
// list style sheet on the first call of the thread and records the row.
qor_core::GRef<GtkWidget> build_settings_list(const RowProps& props, qor_core::NodeId node);

// The renderers of "qor-piece-settings.row" and "qor-piece-settings.slot".
qor_contract::RendererRegistration settings_row_renderer();
qor_contract::RendererRegistration settings_slot_renderer();
// The settings kinds in table order: row, panel, slot.
std::span<const qor_contract::RegistrationFn> renderer_registrations();

// Registers the "QorSettingsSlotHost" widget type; panics when a type of that name exists.
GType register_settings_slot_host_type();
// The type, registered on first use.
GType settings_slot_host_type();
// A new host; with `fill` its height follows its child's.
qor_core::GRef<GtkWidget> new_settings_slot_host(bool fill);
// Makes each allocation of `host` report its width for `slot_key`; a new width sends the fill
// event to `panel` from an idle task. Replaces an earlier callback.
void bind_slot_host_callback(GtkWidget* host, std::uint64_t slot_key, qor_core::NodeId panel);
// Stores the width and answers whether it differs from the stored one.
bool set_slot_width_if_changed(std::uint64_t slot_key, double width);
std::optional<double> slot_value_lookup(std::uint64_t slot_key);

}  // namespace qor_piece_settings
