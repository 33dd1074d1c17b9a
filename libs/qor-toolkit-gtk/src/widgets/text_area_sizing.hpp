#pragma once

// The height of a multi-line text area, kept between a minimum and a maximum number of lines.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "qor_contract/widget_records.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

struct TextAreaRecord {
  qor_core::GRef<GtkWidget> view;  // the GtkTextView
  std::shared_ptr<bool> syncing = std::make_shared<bool>(false);
  double line_height = 0;  // pixels
  std::uint32_t min_lines = 0;
  std::uint32_t max_lines = 0;  // 0: no maximum
};

// This thread's text areas, keyed by the text-area widget.
qor_contract::WidgetRecords<TextAreaRecord>& text_area_registry();

// Width: the proposal's, else the view's natural width, at least 120. Height: the view's natural
// height for that width, lowered to max_lines and then raised to min_lines (each line_height
// high, plus 8), so the minimum wins when the maximum lies below it. Nothing when the widget has
// no record.
std::optional<qor_core::Size> measure_clamped(GtkWidget* widget,
                                              const qor_core::SizeProposal& proposal);

}  // namespace qor_toolkit_gtk
