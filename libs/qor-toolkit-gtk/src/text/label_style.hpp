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
  std::uint8_t weight = qor_core::kWeightUnset;  // weight code 0..8, or the style's own
};

// Pango's weight for a weight code: 0 → 200, 1 → 100, 2 → 300, 3 → 400, 4 → 500, 5 → 600,
// 6 → 700, 7 → 900, 8 → 1000. Codes past 8 count as 3.
int pango_weight_of_code(std::uint8_t code);

// The style's size in points: the preset's size, or the custom size of the custom kinds.
double label_size_points(const LabelStyle& style);

// One span with the style's attributes around `text` with its runs as inline markup.
std::string label_markup(std::string_view text, std::span<const qor_core::LabelRun> runs,
                         const LabelStyle& style);

// Sets a new attribute list, each attribute over the whole text, on `label`.
void apply_label_attributes(GtkLabel* label, const LabelStyle& style);

}  // namespace qor_toolkit_gtk
