#pragma once

// Themed icon names for built-in symbols and SVG assets, for code outside the toolkit that hands
// icon names to libadwaita widgets. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor_toolkit_gtk {

// The symbol's standard theme icon name, else "qor-<name>-symbolic" rendered into the cache.
std::optional<std::string> ensure_symbol_icon(std::uint8_t symbol);

// "<asset>-symbolic" for an SVG asset, rendered into the cache when its PNG is missing or older
// than the SVG. None for a name holding "/" or a NUL, and for "." and "..".
std::optional<std::string> resolve_icon(std::string_view asset);

}  // namespace qor_toolkit_gtk
