/*
 * Works out the size of a text area from its inner text view and the line limits in its record.
 * Records live in a per-thread registry keyed by the outer widget, so a size can be given only
 * once a record with a view has been entered there.
 */
#include "widgets/text_area_sizing.hpp"

#include <cmath>

#include "qor/num.hpp"
#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {

struct TextAreaState {
  qor_contract::WidgetRecords<TextAreaRecord> areas{"qor-widgets-text-areas",
                                                    qor_contract::OnUnmount::forget};
};

thread_local constinit qor::ThreadSlot<TextAreaState> t_text_areas{"text area registry"};

// A for_size of -1 measures without a limit in the other direction.
int natural_size(GtkWidget* widget, GtkOrientation orientation, int for_size) {
  int natural = 0;
  gtk_widget_measure(widget, orientation, for_size, nullptr, &natural, nullptr, nullptr);
  return natural;
}

}  // namespace

qor_contract::WidgetRecords<TextAreaRecord>& text_area_registry() {
  return t_text_areas.get().areas;
}

std::optional<qor_core::Size> measure_clamped(GtkWidget* widget,
                                              const qor_core::SizeProposal& proposal) {
  const auto record = text_area_registry().lookup(widget);
  if (!record || !record->view) return std::nullopt;
  GtkWidget* view = GTK_WIDGET(record->view.get());
  const double width =
      std::fmax(proposal.width.value_or(natural_size(view, GTK_ORIENTATION_HORIZONTAL, -1)), 120.0);
  // Measured after the width is settled, because wrapped text grows taller as it narrows.
  const double natural = natural_size(view, GTK_ORIENTATION_VERTICAL, qor::sat_cast<int>(width));
  // With lines of 20 pixels, a minimum of 2 and a maximum of 5, the height stays between 48 and
  // 108.
  const double lower = record->line_height * record->min_lines + 8;
  double height = natural;
  if (record->max_lines != 0) {
    height = std::fmin(height, record->line_height * record->max_lines + 8);
  }
  // Raised last: a maximum below the minimum gives way to the minimum.
  return qor_core::Size{width, std::fmax(height, lower)};
}

}  // namespace qor_toolkit_gtk
