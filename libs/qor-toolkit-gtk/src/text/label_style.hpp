#pragma once

// A label's text style as Pango markup (for styled runs) or as an attribute list (plain text).

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qor_core/color.hpp"
#include "qor_core/label_runs.hpp"

namespace qor_toolkit_gtk {

constexpr std::uint8_t kWeightDefault = 255;  // the text style's own weight

struct LabelStyle {
  std::optional<qor_core::Rgba> color;
  std::uint8_t text_style = 6;  // 0..12
  double custom_size = 13.0;    // points; styles 11 and 12
  std::string custom_family;    // style 12
  bool italic = false;
  bool tabular_figures = false;
  bool monospace = false;
  std::uint8_t weight = kWeightDefault;  // weight code 0..8, or kWeightDefault
};

// Pango's weight for a weight code: 0 → 200, 1 → 100, 2 → 300, 3 → 400, 4 → 500, 5 → 600,
// 6 → 700, 7 → 900, 8 → 1000. Codes past 8 count as 3.
int pango_weight_of_code(std::uint8_t code);

// The style's size in points: the table's size, or the custom size for styles 11 and 12.
double label_size_points(const LabelStyle& style);

// One span with the style's attributes around `text` with its runs as inline markup.
std::string label_markup(std::string_view text, std::span<const qor_core::LabelRun> runs,
                         const LabelStyle& style);

// Sets a new attribute list, each attribute over the whole text, on `label`.
void apply_label_attributes(GtkLabel* label, const LabelStyle& style);

}  // namespace qor_toolkit_gtk
