#include "layout/native_sizing.hpp"

#include <algorithm>
#include <cmath>

#include "lists/list_views.hpp"
#include "qor/num.hpp"
#include "qor_core/gobject.hpp"
#include "widgets/leaf_records.hpp"
#include "widgets/text_area_sizing.hpp"

namespace qor_toolkit_gtk {
namespace {

struct Natural {
  double width = 0;
  double height = 0;
};

int natural_along(GtkWidget* widget, GtkOrientation orientation, int for_size) {
  int minimum = 0;
  int natural = 0;
  gtk_widget_measure(widget, orientation, for_size, &minimum, &natural, nullptr, nullptr);
  return natural;
}

Natural natural_size(GtkWidget* widget) {
  return {static_cast<double>(natural_along(widget, GTK_ORIENTATION_HORIZONTAL, -1)),
          static_cast<double>(natural_along(widget, GTK_ORIENTATION_VERTICAL, -1))};
}

// Runs `measure` with the widget's size request cleared, then puts the request back.
template <class F>
auto without_size_request(GtkWidget* widget, F&& measure) {
  int width = -1;
  int height = -1;
  gtk_widget_get_size_request(widget, &width, &height);
  gtk_widget_set_size_request(widget, -1, -1);
  auto result = measure();
  gtk_widget_set_size_request(widget, width, height);
  return result;
}

// The widget's natural length along `orientation` at `for_size` as GTK measures it with no size
// request: its layout manager's answer plus its margins, border and padding. The request stays
// untouched, so measuring keeps GTK's size cache of the widget and its parents (clearing and
// restoring the request would queue a resize of both each time). Falls back to that clearing for a
// widget without a layout manager.
int natural_without_request(GtkWidget* widget, GtkOrientation orientation, int for_size) {
  GtkLayoutManager* manager = gtk_widget_get_layout_manager(widget);
  if (manager == nullptr) {
    return without_size_request(widget,
                                [&] { return natural_along(widget, orientation, for_size); });
  }
  if (!gtk_widget_get_visible(widget)) return 0;
  GtkBorder border{};
  GtkBorder padding{};
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  gtk_style_context_get_border(style, &border);
  gtk_style_context_get_padding(style, &padding);
  const int horizontal = gtk_widget_get_margin_start(widget) + gtk_widget_get_margin_end(widget) +
                         border.left + border.right + padding.left + padding.right;
  const int vertical = gtk_widget_get_margin_top(widget) + gtk_widget_get_margin_bottom(widget) +
                       border.top + border.bottom + padding.top + padding.bottom;
  const bool along_width = orientation == GTK_ORIENTATION_HORIZONTAL;
  const int across = along_width ? vertical : horizontal;
  int minimum = 0;
  int natural = 0;
  int inner_for = -1;
  if (for_size >= 0) {
    // As GTK does: never measured for less than the widget's minimum the other way.
    gtk_layout_manager_measure(manager, widget,
                               along_width ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL,
                               -1, &minimum, &natural, nullptr, nullptr);
    inner_for = std::max(for_size - across, minimum);
  }
  gtk_layout_manager_measure(manager, widget, orientation, inner_for, &minimum, &natural, nullptr,
                             nullptr);
  return std::max(minimum, natural) + (along_width ? horizontal : vertical);
}

qor_core::Size measure_label_widget(GtkWidget* widget, const qor_core::SizeProposal& proposal,
                                    const LabelTextState* text_state) {
  if (!GTK_IS_LABEL(widget)) {
    const Natural natural = natural_size(widget);
    return {natural.width, natural.height};
  }
  const auto held =
      qor_core::GRef<PangoLayout>::adopt(pango_layout_new(gtk_widget_get_pango_context(widget)));
  PangoLayout* layout = held.get();
  if (text_state != nullptr) {
    const std::string markup = label_markup(text_state->text, text_state->runs, text_state->style);
    pango_layout_set_markup(layout, markup.c_str(), static_cast<int>(markup.size()));
  } else {
    pango_layout_set_text(layout, gtk_label_get_text(GTK_LABEL(widget)), -1);
    pango_layout_set_attributes(layout, gtk_label_get_attributes(GTK_LABEL(widget)));
  }
  // As the label wraps: between words only.
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  int natural_width = 0;
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &natural_width, nullptr);
  const double available =
      proposal.width ? std::fmin(*proposal.width, natural_width) : natural_width;
  pango_layout_set_width(layout, qor::sat_cast<int>(std::round(available * PANGO_SCALE)));
  pango_layout_get_pixel_size(layout, &width, &height);
  // A word longer than the width stays whole and makes the label that much wider.
  return {std::ceil(std::fmax(available, width)), static_cast<double>(height)};
}

std::optional<int> spinner_side(GtkWidget* widget) {
  return leaf_records().spinners.lookup(widget);
}

}  // namespace

qor_core::Size measure_native(GtkWidget* widget, std::string_view kind,
                              const qor_core::SizeProposal& proposal,
                              const NativeMeasureInputs& inputs) {
  if (widget == nullptr) return {};
  const auto& w = proposal.width;
  const auto& h = proposal.height;
  const auto natural_height = [&] {
    return static_cast<double>(natural_along(widget, GTK_ORIENTATION_VERTICAL, -1));
  };
  if (kind == "qor.list" || kind == "qor.tree" || kind == "qor.canvas") {
    return {w.value_or(0), h.value_or(0)};
  }
  if (kind == "qor.label") return measure_label_widget(widget, proposal, inputs.label_text);
  if (kind == "qor.slider" || kind == "qor.text_field") {
    return {w.value_or(180), std::fmax(natural_height(), 24)};
  }
  if (kind == "qor.picker") {
    const Natural natural = natural_size(widget);
    return {std::fmax(natural.width, 60), std::fmax(natural.height, 22)};
  }
  if (kind == "qor.divider") return {w.value_or(0), 1};
  if (kind == "qor.progress") {
    if (const auto side = spinner_side(widget)) return {double(*side), double(*side)};
    return {w.value_or(180), std::fmax(natural_height(), 6)};
  }
  if (kind == "qor.nav_menu") {
    const double rows = static_cast<double>(inputs.nav_menu_rows.value_or(0));
    return {w.value_or(220), h.value_or(rows * 36 + 8)};
  }
  if (kind == "qor.text_area") {
    if (const auto size = measure_clamped(widget, proposal)) return *size;
    // A text area without its record (its placeholder): as wide as one, one line high.
    const double width = w.value_or(natural_along(widget, GTK_ORIENTATION_HORIZONTAL, -1));
    return {std::fmax(width, 120), 44};
  }
  if (kind == "qor.list_item") {
    // Measured at every layout of its row: the frame the last layout gave it (its size request)
    // neither counts nor is cleared.
    const int for_width = w ? qor::to_native_px(*w) : -1;
    // A row bound to another item as its list filters or scrolls is often as tall as one that
    // showed the same item before: measuring it again would lay its text out for nothing.
    const auto measure = [&] {
      return static_cast<double>(
          natural_without_request(widget, GTK_ORIENTATION_VERTICAL, for_width));
    };
    if (w) return {*w, std::fmax(list_item_height(widget, for_width, measure), 44)};
    return {static_cast<double>(natural_without_request(widget, GTK_ORIENTATION_HORIZONTAL, -1)),
            std::fmax(measure(), 44)};
  }
  if (inputs.renderers != nullptr && inputs.backend != nullptr) {
    const auto found = inputs.renderers->find(kind);
    if (found != inputs.renderers->end() && found->second.measure != nullptr) {
      return found->second.measure(*inputs.backend, widget, proposal);
    }
  }
  return without_size_request(widget, [&] {
    const Natural natural = natural_size(widget);
    return qor_core::Size{natural.width, natural.height};
  });
}

bool apply_sidebar_width(SidebarCollapse& state, double width, double main_min,
                         double sidebar_min) {
  if (!(width > 0) || state.collapsed) return false;
  const bool was_narrow = state.narrow;
  if (state.narrow) {
    if (width >= main_min + state.outer_position + 25) state.narrow = false;
  } else if (width < main_min + sidebar_min + 1) {
    state.narrow = true;
  }
  return state.narrow != was_narrow;
}

}  // namespace qor_toolkit_gtk
