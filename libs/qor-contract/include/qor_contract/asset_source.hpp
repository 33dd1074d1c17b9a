#pragma once

// Assets from the resource bundle named by QOR_GRESOURCE.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qor_contract {

// Answers the bytes of "/qor/assets/<name>" among the registered resources, or nothing.
using AssetSource = std::optional<std::vector<std::uint8_t>> (*)(std::string_view name);

// Loads the bundle at QOR_GRESOURCE, when set to valid text, and registers it process-wide; on
// success the asset source is installed (the first one stays). A bundle that cannot be loaded is
// ignored without a message.
void register_resource_bundle_from_env();

// The installed asset source, or nullptr before a bundle was registered. Any thread.
AssetSource asset_source() noexcept;

}  // namespace qor_contract
