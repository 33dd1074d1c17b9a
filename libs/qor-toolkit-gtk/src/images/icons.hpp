#pragma once

// Icons by name: built-in symbols and SVG assets rendered as symbolic PNG files into a per-user
// icon cache on the icon theme's search path, small tinted icon images for assets, and the
// window icon from the environment. Failures answer none; callers fall back. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "qor_core/color.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/icon_names.hpp"

namespace qor_toolkit_gtk {

// With QOR_ICON_THEME_DIR and QOR_ICON_NAME both set: the directory joins the icon theme's
// search path and the window takes the icon name.
void apply_icon_env(GtkWindow* window);

// "<cache home>/qor/symbolic/<16 hex digits of the executable path's hash>", created on the first
// call in a thread for each cache home and added to the icon theme's search path; the cache home
// is XDG_CACHE_HOME when it is an absolute path, else "$HOME/.cache". None without either, or
// when it cannot be created.
std::optional<std::filesystem::path> icon_cache_dir();

// "qor-blank-symbolic": a transparent 20 × 20 icon written once into the cache.
std::optional<std::string> blank_symbolic_icon();

// ensure_symbol_icon and resolve_icon: qor_toolkit_gtk/icon_names.hpp.

// The application's icon in full colour: the SVG asset `asset` copied into the icon cache's
// hicolor/scalable/apps as "<icon_name>.svg", where the icon theme finds it under the name an
// installed copy has. Answers
// `icon_name` once the theme has it; none when the asset is missing or the copy fails.
std::optional<std::string> install_application_icon(std::string_view asset,
                                                    std::string_view icon_name);

// Whether the display's icon theme has an icon of that name; false without a display.
bool icon_theme_has(std::string_view name);

// The themed icon name for an icon an application names: its own SVG rendered into the cache
// (resolve_icon), else the name itself when the icon theme has it; none otherwise.
std::optional<std::string> application_icon_name(std::string_view name);

// Makes the icon theme rescan its search path, so newly written icons are found.
void refresh_icon_theme();

// Sets every pixel's colour, keeping its alpha; pixbufs without alpha are left alone.
void tint_pixbuf(GdkPixbuf* pixbuf, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Whether the style manager shows the dark appearance.
bool is_dark_appearance();

// White on a dark appearance, else grey 26/255.
qor_core::Rgba theme_foreground();

// A 20-pixel GtkImage of an asset in the tint; without one in the theme foreground, drawn again
// by retint_theme_icons when the appearance changes. None when the asset is missing or does not
// load.
std::optional<qor_core::GRef<GtkWidget>> build_icon_image(std::string_view asset,
                                                          std::optional<qor_core::Rgba> tint);

// Draws every icon image without a tint of its own in the current theme foreground.
void retint_theme_icons();

// The image of an icon an application names: its own asset (build_icon_image), else the theme's
// icon of that name; none when neither exists, so no missing-image picture is ever shown.
std::optional<qor_core::GRef<GtkWidget>> named_icon_image(std::string_view name,
                                                          std::optional<qor_core::Rgba> tint);

}  // namespace qor_toolkit_gtk
