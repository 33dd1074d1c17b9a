#pragma once

// Text measured without a widget, and the font families Pango knows.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/text_run.hpp"

namespace qor_toolkit_gtk {

using qor_core::TextFont;
using qor_core::TextRun;

// All in pixels.
struct TextMetrics {
  double ink_x = 0, ink_y = 0, ink_width = 0, ink_height = 0;
  double logical_width = 0, logical_height = 0;
  double baseline = 0, cap_height = 0;
  bool operator==(const TextMetrics&) const = default;
};

// A font description with the family (empty for none), a numeric weight (0 for none), italic
// and an absolute size in pixels.
PangoFontDescription* canvas_font_description(const std::string& family, int weight, bool italic,
                                              double size_px);

// Single-paragraph extents of `text`, and the cap height of "H" in the same font. Answers for
// the same text and font come from a per-thread cache. GTK main thread only.
TextMetrics measure_text(const std::string& text, const TextFont& font, double size_px);

// The same measurement through a fresh layout, without the cache.
TextMetrics measure_text_uncached(const std::string& text, const TextFont& font, double size_px);

struct FontFaceInfo {
  std::string name;
  bool italic = false;
  std::uint8_t weight = 3;  // step 0..8 for 100..900
  bool operator==(const FontFaceInfo&) const = default;
};

struct FontFamilyInfo {
  std::string name;
  std::vector<FontFaceInfo> faces;
};

// One record per face; a face without a name of its own is named after its weight and style.
std::vector<FontFaceInfo> font_face_infos(PangoFontFace* const* faces, int count);

// The families of the default PangoCairo font map, in Pango's order, with their faces.
std::vector<FontFamilyInfo> list_font_families();

// Warns about each of the application's font files whose family the widget's Pango context does
// not list (ASCII case ignored). Returns how many warnings it logged.
std::size_t check_app_font_families(GtkWidget* window);

}  // namespace qor_toolkit_gtk
