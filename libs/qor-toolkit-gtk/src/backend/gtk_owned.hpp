#pragma once
// Rows of the GLib deleter table for the GLib, Pango, GTK and cairo values the toolkit owns, so
// they are held by qor_core::GOwned like GLib's own.

#include <gtk/gtk.h>

#include "qor_core/gobject.hpp"

namespace qor_core {

// Arrays that Pango fills and the caller frees with g_free (the elements stay Pango's).
template <>
struct GFree<PangoFontFamily*> {
  static void release(PangoFontFamily** families) noexcept { g_free(families); }
};
template <>
struct GFree<PangoFontFace*> {
  static void release(PangoFontFace** faces) noexcept { g_free(faces); }
};
template <>
struct GFree<PangoFontDescription> {
  static void release(PangoFontDescription* description) noexcept {
    pango_font_description_free(description);
  }
};
template <>
struct GFree<GDateTime> {
  static void release(GDateTime* date_time) noexcept { g_date_time_unref(date_time); }
};
template <>
struct GFree<GdkContentFormats> {
  static void release(GdkContentFormats* formats) noexcept { gdk_content_formats_unref(formats); }
};
template <>
struct GFree<GtkBitset> {
  static void release(GtkBitset* set) noexcept { gtk_bitset_unref(set); }
};
template <>
struct GFree<GskRenderNode> {
  static void release(GskRenderNode* node) noexcept { gsk_render_node_unref(node); }
};
template <>
struct GFree<cairo_t> {
  static void release(cairo_t* context) noexcept { cairo_destroy(context); }
};
template <>
struct GFree<cairo_surface_t> {
  static void release(cairo_surface_t* surface) noexcept { cairo_surface_destroy(surface); }
};
template <>
struct GFree<cairo_pattern_t> {
  static void release(cairo_pattern_t* pattern) noexcept { cairo_pattern_destroy(pattern); }
};

}  // namespace qor_core
