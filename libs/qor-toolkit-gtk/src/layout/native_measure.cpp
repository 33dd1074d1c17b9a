/*
 * Adds stored per-widget state to a measurement before handing it to measure_native, which holds
 * the sizing rules for each kind. Labels bring their styled text and navigation menus their row
 * count; other kinds pass only the backend and renderers. A separate query asks GTK directly for a
 * widget's baseline.
 */
#include "layout/native_measure.hpp"

#include <memory>
#include <optional>
#include <vector>

#include "conversions/list_selections.hpp"
#include "layout/native_sizing.hpp"
#include "qor/num.hpp"
#include "qor_core/native_kind.hpp"
#include "structure/structure_records.hpp"
#include "text/label_record.hpp"

namespace qor_toolkit_gtk {
namespace {

std::size_t list_box_rows(GtkWidget* widget) {
  if (!GTK_IS_LIST_BOX(widget)) return 0;
  std::size_t rows = 0;
  // GTK returns null past the last row, so the index that fails is the count; an empty list gives
  // 0.
  while (gtk_list_box_get_row_at_index(GTK_LIST_BOX(widget), static_cast<int>(rows)) != nullptr) {
    ++rows;
  }
  return rows;
}

}  // namespace

qor_core::Size measure_node_widget(GtkBackend& backend,
                                   const qor_contract::RendererRegistry& renderers,
                                   GtkWidget* widget, std::string_view kind,
                                   const qor_core::SizeProposal& proposal) {
  NativeMeasureInputs inputs;
  inputs.backend = &backend;
  inputs.renderers = &renderers;
  // Kept alive for the measurement: the label's runs are viewed, not copied again.
  std::vector<qor_core::LabelRun> runs;
  std::optional<LabelTextState> label_text;
  if (kind == "qor.label") {
    if (const auto record = text_records().label_texts.lookup(widget);
        record && *record && (*record)->text) {
      runs = runs_without_links((*record)->runs);
      label_text.emplace(LabelTextState{*(*record)->text, runs, (*record)->style});
      // Points into the optional declared outside this branch, so it stays valid through the call
      // below.
      inputs.label_text = &*label_text;
    }
  } else if (kind == "qor.nav_menu" && structure_records().nav_menus.contains(widget)) {
    // With no proposed height, three rows come out as 3 * 36 + 8 = 116.
    inputs.nav_menu_rows = list_box_rows(widget);
  }
  return measure_native(widget, kind, proposal, inputs);
}

std::optional<double> native_baseline_at(GtkWidget* widget, std::string_view kind, double width) {
  if (!qor_core::has_height_for_width(kind)) return std::nullopt;
  // A width of zero or less means unconstrained, which GTK spells -1.
  const int for_width = width > 0 ? qor::to_native_px(width) : -1;
  int minimum = 0;
  int natural = 0;
  int minimum_baseline = -1;
  int natural_baseline = -1;
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, for_width, &minimum, &natural,
                     &minimum_baseline, &natural_baseline);
  // GTK reports -1 for a widget that has no baseline.
  if (natural_baseline < 0) return std::nullopt;
  return static_cast<double>(natural_baseline);
}

}  // namespace qor_toolkit_gtk
