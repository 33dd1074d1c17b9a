// The settings kinds in the renderer table: the row and slot renderers of this library around
// the panel's placeholder.
#include <array>

#include "qor_contract/pending_renderers.hpp"
#include "qor_piece_settings/settings_gtk.hpp"

namespace qor_piece_settings {
namespace {

constexpr std::array<qor_contract::RegistrationFn, 3> kRenderers = {
    &settings_row_renderer, &qor_contract::settings_panel_placeholder, &settings_slot_renderer};

}  // namespace

std::span<const qor_contract::RegistrationFn> renderer_registrations() { return kRenderers; }

}  // namespace qor_piece_settings
