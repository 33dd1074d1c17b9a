#pragma once
// Rows of the GLib deleter table for the GLib, Pango and GTK values the toolkit owns, so they are
// held by qor_core::GOwned like GLib's own.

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

}  // namespace qor_core
