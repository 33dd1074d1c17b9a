// The optional resource bundle and the asset source reading from it.
#include "qor_contract/asset_source.hpp"

#include <gio/gio.h>

#include <string>

#include "qor/env.hpp"
#include "qor/set_once.hpp"
#include "qor_core/gobject.hpp"

namespace qor_contract {
namespace {

// Assets are read from a GResource bundle that the environment may name. Registering a bundle
// stores the reader in a process-wide slot, and callers fetch that reader through asset_source,
// which gives null until a bundle has loaded. The prefix ends in a slash, so names are passed
// without one.
constexpr std::string_view kAssetPrefix = "/qor/assets/";

qor::SetOnce<AssetSource>& asset_slot() {
  static constinit qor::SetOnce<AssetSource> slot;
  return slot;
}

std::optional<std::vector<std::uint8_t>> read_registered_asset(std::string_view name) {
  const std::string path = std::string(kAssetPrefix) + std::string(name);
  // The lookup searches every resource registered in the process, not just this bundle. An asset
  // of zero bytes gives an empty vector; only a failed lookup gives nullopt.
  const qor_core::GOwned<GBytes> bytes(
      g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), &size));
  return std::vector<std::uint8_t>(data, data + size);
}

}  // namespace

void register_resource_bundle_from_env() {
  const std::optional<std::string> path = qor::env_text("QOR_GRESOURCE");
  if (!path) return;
  GResource* bundle = g_resource_load(path->c_str(), nullptr);
  // A bundle that fails to load is treated like an unset variable: the slot stays untouched.
  if (bundle == nullptr) return;
  g_resources_register(bundle);  // keeps a reference of its own
  asset_slot().set(&read_registered_asset);
  g_resource_unref(bundle);
}

AssetSource asset_source() noexcept {
  const AssetSource* source = asset_slot().get();
  return source == nullptr ? nullptr : *source;
}

}  // namespace qor_contract
