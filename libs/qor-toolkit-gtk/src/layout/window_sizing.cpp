/*
 * Turns one reported main-window size into a position, a size request and a resize event for each
 * listed widget, finishing one widget before starting the next.
 */
#include "layout/window_sizing.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "layout/layout_records.hpp"
#include "qor/num.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {

void window_size_pass(double width, double height) {
  // A copy: events sent below may change the list.
  const std::vector<std::pair<qor_core::GRef<GObject>, std::uint64_t>> listed =
      *layout_records().window_sized.borrow();
  // Flooring gives an odd pixel to the space above: height 601 makes half 300 and y 301, so the
  // lower part still ends at 601.
  const double half = std::floor(height * 0.5);
  for (const auto& [widget_ref, node] : listed) {
    GtkWidget* widget = GTK_WIDGET(widget_ref.get());
    const bool lower_half = layout_records().window_sized_set.contains(widget);
    const double y = lower_half ? height - half : 0.0;
    const double placed_height = lower_half ? half : height;
    if (GtkWidget* parent = gtk_widget_get_parent(widget);
        parent != nullptr && GTK_IS_FIXED(parent)) {
      gtk_fixed_move(GTK_FIXED(parent), widget, 0.0, y);
    }
    gtk_widget_set_size_request(widget, qor::sat_cast<int>(width),
                                qor::sat_cast<int>(placed_height));
    // The event carries the unconverted doubles; only the size request is narrowed to int.
    emit_event(node, qor_core::TreeEvent::Resized{width, placed_height});
  }
}

}  // namespace qor_toolkit_gtk
