#pragma once

// `QorSvgPaintable`: a parsed SVG document drawn at whatever size GTK asks for, optionally in one
// tint colour, and SVG bytes rasterised into a pixbuf. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "qor_core/color.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

GType qor_svg_paintable_get_type();
bool is_qor_svg_paintable(gpointer object) noexcept;

// Loads the document at `path`. Its size is the document's own in pixels (its view box when it
// has no absolute size); with `fit`, scaled so its larger side is `target`. None for a path that
// is not UTF-8, a document that does not load (logged at WARN), or one without a size.
std::optional<qor_core::GRef<GdkPaintable>> load_svg(const std::filesystem::path& path,
                                                     std::optional<qor_core::Rgba> tint, bool fit,
                                                     double target);

// Whether the paintable was loaded from exactly this path text.
bool is_current_svg(GdkPaintable* paintable, const std::filesystem::path& path);

// Replaces the tint; the caller invalidates the contents.
void set_svg_tint(GdkPaintable* paintable, std::optional<qor_core::Rgba> tint);
std::optional<qor_core::Rgba> svg_tint(GdkPaintable* paintable);

// The document rendered by gdk-pixbuf with its larger side at `target` pixels; none when the
// bytes do not load.
std::optional<qor_core::GRef<GdkPixbuf>> load_svg_pixbuf(std::span<const std::uint8_t> bytes,
                                                         std::int32_t target);

}  // namespace qor_toolkit_gtk
