/*
 * Measures a widget through GTK and turns the answer into the size a control reports, never below
 * the floors its caller gives.
 */
#include "controls/control_support.hpp"

#include <cmath>

namespace qor_toolkit_gtk {

qor_core::Size natural_widget_size(GtkWidget* widget) {
  int minimum = 0;
  int natural_width = 0;
  int natural_height = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural_width, nullptr,
                     nullptr);
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural_height, nullptr,
                     nullptr);
  return {static_cast<double>(natural_width), static_cast<double>(natural_height)};
}

qor_core::Size floored_control_size(GtkWidget* widget, const qor_core::SizeProposal& proposal,
                                    double min_width, double min_height, bool use_proposal) {
  const qor_core::Size natural = natural_widget_size(widget);
  const double width = use_proposal && proposal.width ? *proposal.width : natural.width;
  // The floor also beats a proposed width: 80 proposed with a floor of 120 gives 120. The
  // proposal's height is not read.
  return {std::fmax(width, min_width), std::fmax(natural.height, min_height)};
}

}  // namespace qor_toolkit_gtk
