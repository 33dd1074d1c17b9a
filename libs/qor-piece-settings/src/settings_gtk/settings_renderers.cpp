// The settings kinds in the renderer table: row, panel, slot.
#include <array>

#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_piece_settings/settings_panel.hpp"

namespace qor_piece_settings {
namespace {

constexpr std::array<qor_contract::RegistrationFn, 3> kRenderers = {
    &settings_row_renderer, &settings_panel_renderer, &settings_slot_renderer};

}  // namespace

std::span<const qor_contract::RegistrationFn> renderer_registrations() { return kRenderers; }

}  // namespace qor_piece_settings
