/*
 * Turns a `LabelStyle` into Pango formatting in two forms: a markup string around text with runs,
 * and an attribute list set straight on a label. Both take family, size and weight from the same
 * helpers, so a label that moves between the two forms keeps its look. Colour differs slightly,
 * with 8-bit channels in markup and 16-bit ones in the list. Nothing is remembered between calls.
 */
#include "text/label_style.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "qor/num.hpp"
#include "text/label_markup.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::TextStyleKind;

// Indexed by the numeric value of `FontWeight`, so the order must follow the enum: the first two
// entries are not ascending, and sorting them would swap UltraLight and Thin.
constexpr std::array<int, 9> kPangoWeights{200, 100, 300, 400, 500, 600, 700, 900, 1000};

bool uses_custom_size(const LabelStyle& style) {
  return style.text_style == TextStyleKind::CustomSize ||
         style.text_style == TextStyleKind::CustomFamily;
}

// Size in Pango units, saturated to 32 bits; NaN gives 0.
int size_units(const LabelStyle& style) {
  // Pango counts 1024 units to the point: the default custom size of 13 gives 13312.
  return qor::sat_cast<int>(label_size_points(style) * PANGO_SCALE);
}

// An explicit weight wins over the preset's. If the preset gives `Unset` too, `pango_weight_of`
// makes it Regular.
int style_weight(const LabelStyle& style) {
  return pango_weight_of(style.weight != qor_core::FontWeight::Unset
                                  ? style.weight
                                  : qor_core::text_style_preset(style.text_style).weight);
}

// Monospace wins over a custom family; null means no family is written. The custom name is
// borrowed from `style`, so it is valid only while that is alive and unchanged.
const char* family_of(const LabelStyle& style) {
  if (style.monospace) return "monospace";
  if (style.text_style == TextStyleKind::CustomFamily) return style.custom_family.c_str();
  return nullptr;
}

double clamp_unit(double value) {
  return std::isnan(value) ? 0.0 : std::fmin(std::fmax(value, 0.0), 1.0);
}

// A value of 0.5 at scale 255 is 127.5, which rounds to 128, or 80 in the markup's hex.
int channel(double value, double scale) {
  return static_cast<int>(std::round(clamp_unit(value) * scale));
}

// Foreground alpha in 16 bits; Pango refuses 0, so the least it gives is 1.
int alpha_units(double alpha, bool rounded) {
  const double scaled = (std::isnan(alpha) ? 0.0 : std::fmax(alpha, 0.0)) * 65535.0;
  // An alpha of 0.5 scales to 32767.5: markup truncates it to 32767, the attribute list rounds it
  // to 32768.
  const double whole = rounded ? std::round(scaled) : std::trunc(scaled);
  return std::max(1, static_cast<int>(std::fmin(whole, 65535.0)));
}

}  // namespace

int pango_weight_of(qor_core::FontWeight weight) {
  const auto code = static_cast<std::size_t>(weight);
  // A negative code casts to a huge unsigned value, so this one test keeps both ends inside the
  // table.
  return kPangoWeights[code < kPangoWeights.size()
                           ? code
                           : static_cast<std::size_t>(qor_core::FontWeight::Regular)];
}

double label_size_points(const LabelStyle& style) {
  return uses_custom_size(style) ? style.custom_size
                                 : qor_core::text_style_preset(style.text_style).points;
}

std::string label_markup(std::string_view text, std::span<const qor_core::LabelRun> runs,
                         const LabelStyle& style) {
  std::string out = "<span";
  // The family is escaped: a quote or "<" in it would otherwise break the whole label's markup.
  if (const char* family = family_of(style)) append_attribute(out, "font_family", family);
  append_attribute(out, "size", fmt::format("{}", size_units(style)));
  append_attribute(out, "weight", fmt::format("{}", style_weight(style)));
  if (style.italic) append_attribute(out, "style", "italic");
  if (style.tabular_figures) append_attribute(out, "font_features", "tnum 1");
  if (style.color) {
    const qor_core::Rgba& c = *style.color;
    append_attribute(out, "foreground",
                     fmt::format("#{:02x}{:02x}{:02x}", channel(c.red, 255), channel(c.green, 255),
                                 channel(c.blue, 255)));
    if (c.alpha < 1.0) {
      append_attribute(out, "alpha", fmt::format("{}", alpha_units(c.alpha, false)));
    }
  }
  out += '>';
  out += build_pango_markup(text, runs, label_size_points(style));
  out += "</span>";
  return out;
}

void apply_label_attributes(GtkLabel* label, const LabelStyle& style) {
  PangoAttrList* list = pango_attr_list_new();
  if (const char* family = family_of(style)) {
    // The list takes ownership of each inserted attribute, so none is freed here.
    pango_attr_list_insert(list, pango_attr_family_new(family));
  }
  pango_attr_list_insert(list, pango_attr_size_new(size_units(style)));
  pango_attr_list_insert(list,
                         pango_attr_weight_new(static_cast<PangoWeight>(style_weight(style))));
  if (style.italic) pango_attr_list_insert(list, pango_attr_style_new(PANGO_STYLE_ITALIC));
  if (style.tabular_figures) pango_attr_list_insert(list, pango_attr_font_features_new("tnum 1"));
  if (style.color) {
    const qor_core::Rgba& c = *style.color;
    pango_attr_list_insert(list,
                           pango_attr_foreground_new(static_cast<guint16>(channel(c.red, 65535)),
                                                     static_cast<guint16>(channel(c.green, 65535)),
                                                     static_cast<guint16>(channel(c.blue, 65535))));
    if (c.alpha < 1.0) {
      pango_attr_list_insert(
          list, pango_attr_foreground_alpha_new(static_cast<guint16>(alpha_units(c.alpha, true))));
    }
  }
  gtk_label_set_attributes(label, list);
  // The label holds its own reference to the list; this drops the one from `pango_attr_list_new`.
  pango_attr_list_unref(list);
}

}  // namespace qor_toolkit_gtk
