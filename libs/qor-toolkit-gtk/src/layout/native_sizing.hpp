#pragma once

// The size a native widget asks the layout for, per kind, and the rule that hides a three-pane
// split's sidebar when the split gets too narrow.

#include <gtk/gtk.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qor_contract/renderer_registration.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/label_runs.hpp"
#include "text/label_style.hpp"

namespace qor_toolkit_gtk {

// A label's styled text, when the label shows runs (measured through markup).
struct LabelTextState {
  std::string text;
  std::span<const qor_core::LabelRun> runs;
  LabelStyle style;
};

// What the per-kind table reads besides the widget; records the caller does not have stay empty.
struct NativeMeasureInputs {
  GtkBackend* backend = nullptr;  // with `renderers`: answers kinds that have a measure operation
  const qor_contract::RendererRegistry* renderers = nullptr;
  const LabelTextState* label_text = nullptr;
  std::optional<std::size_t> nav_menu_rows;  // none: no record, 0 rows
};

// A text area with a record (text_area_sizing.hpp) keeps between its line counts; without one it
// measures like any other kind.
qor_core::Size measure_native(GtkWidget* widget, std::string_view kind,
                              const qor_core::SizeProposal& proposal,
                              const NativeMeasureInputs& inputs);

// The sidebar collapse state of a three-pane split: the outer divider position it remembers, and
// whether the user collapsed the sidebar or the split is too narrow for it.
struct SidebarCollapse {
  double outer_position = 240;
  bool collapsed = false;
  bool narrow = false;
};

// Applies an allocated width; `main_min` and `sidebar_min` are the minimum widths of the main
// part and the sidebar. Returns true when `narrow` changed. Ignores widths that are not positive
// and every width while collapsed.
bool apply_sidebar_width(SidebarCollapse& state, double width, double main_min, double sidebar_min);

}  // namespace qor_toolkit_gtk
