#pragma once
// The settings renderers (row, panel, slot) in one registry, for a GTK backend in a test.

#include "qor_contract/renderer_registration.hpp"
#include "qor_piece_settings/settings_gtk.hpp"

namespace qor_piece_settings_test {

inline qor_contract::RendererRegistry settings_renderers() {
  qor_contract::RendererRegistry renderers;
  for (const qor_contract::RegistrationFn make : qor_piece_settings::renderer_registrations()) {
    qor_contract::RendererRegistration registration = make();
    renderers.emplace(registration.kind, registration);
  }
  return renderers;
}

}  // namespace qor_piece_settings_test
