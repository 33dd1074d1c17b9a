#include "layout/native_measure.hpp"

#include <memory>
#include <optional>
#include <vector>

#include "backend/backend_state.hpp"
#include "conversions/list_selections.hpp"
#include "layout/native_sizing.hpp"
#include "text/label_record.hpp"

namespace qor_toolkit_gtk {
namespace {

std::size_t list_box_rows(GtkWidget* widget) {
  if (!GTK_IS_LIST_BOX(widget)) return 0;
  std::size_t rows = 0;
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
  BackendThreadState& state = backend_state();
  // Kept alive for the measurement: the label's runs are viewed, not copied again.
  std::vector<qor_core::LabelRun> runs;
  std::optional<LabelTextState> label_text;
  if (kind == "qor.label") {
    if (const auto record = state.label_texts.lookup(widget);
        record && *record && (*record)->text) {
      runs = runs_without_links((*record)->runs);
      label_text.emplace(LabelTextState{*(*record)->text, runs, (*record)->style});
      inputs.label_text = &*label_text;
    }
  } else if (kind == "qor.nav_menu" && state.nav_menus.contains(widget)) {
    inputs.nav_menu_rows = list_box_rows(widget);
  }
  return measure_native(widget, kind, proposal, inputs);
}

}  // namespace qor_toolkit_gtk
