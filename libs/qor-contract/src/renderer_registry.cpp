// Collecting the renderer table into the registry at start-up.
#include "qor/link_table.hpp"
#include "qor/log.hpp"
#include "qor_contract/asset_source.hpp"
#include "qor_contract/renderer_registration.hpp"

namespace qor_contract {
namespace {

// Start-up turns the linked table of registration functions into a map from kind to renderer,
// after giving the optional resource bundle its chance to register.
constexpr std::string_view kTarget = "qor_spec";

}  // namespace

RendererRegistry build_renderer_registry() {
  register_resource_bundle_from_env();
  return build_renderer_registry(qor::LinkTable<RegistrationFn>::records());
}

RendererRegistry build_renderer_registry(std::span<const RegistrationFn> table) {
  RendererRegistry registry;
  for (RegistrationFn entry : table) {
    const RendererRegistration registration = entry();
    // Entries are taken in table order, so for A, B, A the map ends with two kinds and A holds the
    // third entry.
    auto [at, inserted] = registry.insert_or_assign(registration.kind, registration);
    if (!inserted) {
      qor::log(qor::Level::Warn, kTarget,
               "duplicate renderer for piece kind {} — later registration wins", at->first);
    }
  }
  return registry;
}

}  // namespace qor_contract
