#pragma once

// The renderer registrations of the settings rows and of the native controls. Until their
// components bring the real renderers, each registration draws the placeholder of its kind, so
// the table already has its final kinds and order.

#include <span>

#include "qor_contract/renderer_registration.hpp"

namespace qor_contract {

// "qor-piece-settings.row", "qor-piece-settings.panel", "qor-piece-settings.slot", all three as
// placeholders: the table of a program without the settings library, which brings its own.
std::span<const RegistrationFn> settings_renderer_registrations();
// "qor-piece-settings.panel" alone, until the settings library draws the panel.
RendererRegistration settings_panel_placeholder();

// "qor.piece.combobox", "qor.piece.colorpicker", "qor.piece.searchfield", "qor.piece.stepper",
// "qor.piece.datepicker", "qor.piece.timepicker", all as placeholders: the table of a program
// without the toolkit's own controls (qor_toolkit_gtk::renderer_registrations).
std::span<const RegistrationFn> control_renderer_registrations();

}  // namespace qor_contract
