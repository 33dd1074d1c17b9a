// Placeholder registrations standing in for the settings and control renderers.
#include "qor_contract/pending_renderers.hpp"

#include <array>

#include "qor_contract/placeholder.hpp"

namespace qor_contract {
namespace {

// Nine piece kinds are registered with renderers that only draw a placeholder label. An index into
// this array ties each kind to its own build and registration functions, and the two spans below
// hand them out. Changing the order here shifts which kinds count as settings and which as
// controls.
constexpr std::array<std::string_view, 9> kPendingKinds = {
    "qor-piece-settings.row", "qor-piece-settings.panel", "qor-piece-settings.slot",
    "qor.piece.combobox",     "qor.piece.colorpicker",    "qor.piece.searchfield",
    "qor.piece.stepper",      "qor.piece.datepicker",     "qor.piece.timepicker",
};

// The kind is a template argument because a plain function pointer can carry no data.
template <std::size_t I>
qor_core::GRef<GtkWidget> build_pending(GtkBackend&, qor::AnyRef, qor_core::NodeId) {
  return build_placeholder(kPendingKinds[I]);
}

// The label's text depends on the kind alone, so new props change nothing.
void update_pending(GtkBackend&, GtkWidget*, qor::AnyRef) {}

template <std::size_t I>
RendererRegistration pending_registration() {
  // No measure or unmount: the backend measures the label itself and nothing is kept.
  return {kPendingKinds[I], &build_pending<I>, &update_pending, nullptr, nullptr};
}

// Indices 0 to 2 are the settings kinds, 3 to 8 the controls.
constexpr std::array<RegistrationFn, 3> kSettings = {
    &pending_registration<0>, &pending_registration<1>, &pending_registration<2>};
constexpr std::array<RegistrationFn, 6> kControls = {
    &pending_registration<3>, &pending_registration<4>, &pending_registration<5>,
    &pending_registration<6>, &pending_registration<7>, &pending_registration<8>};

}  // namespace

std::span<const RegistrationFn> settings_renderer_registrations() { return kSettings; }
std::span<const RegistrationFn> control_renderer_registrations() { return kControls; }

}  // namespace qor_contract
