#pragma once

// A label's text style as Pango markup (for styled runs) or as an attribute list (plain text).

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qor_core/color.hpp"
#include "qor_core/font.hpp"
#include "qor_core/label_runs.hpp"

namespace qor_toolkit_gtk {

struct LabelStyle {
  std::optional<qor_core::Rgba> color;
  qor_core::TextStyleKind text_style = qor_core::TextStyleKind::Body;
  double custom_size = 13.0;  // points; the custom kinds
  std::string custom_family;  // TextStyleKind::CustomFamily
  bool italic = false;
  bool tabular_figures = false;
  bool monospace = false;
  qor_core::FontWeight weight = qor_core::FontWeight::Unset;  // Unset: the style's own
};

// Pango's weight for a face's weight: UltraLight 200, Thin 100, Light 300, Regular 400, Medium
// 500, Semibold 600, Bold 700, Heavy 900, Black 1000. Any other value (Unset) counts as Regular.
int pango_weight_of(qor_core::FontWeight weight);

// The style's size in points: the preset's size, or the custom size of the custom kinds.
double label_size_points(const LabelStyle& style);

// One span with the style's attributes around `text` with its runs as inline markup.
std::string label_markup(std::string_view text, std::span<const qor_core::LabelRun> runs,
                         const LabelStyle& style);

// Sets a new attribute list, each attribute over the whole text, on `label`.
void apply_label_attributes(GtkLabel* label, const LabelStyle& style);

}  // namespace qor_toolkit_gtk
