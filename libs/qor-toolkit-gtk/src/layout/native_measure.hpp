#pragma once

// measure_native with what the backend keeps about the widget: a label's styled text, a
// navigation menu's rows and the registered renderers.

#include <gtk/gtk.h>

#include <optional>
#include <string_view>

#include "qor_contract/renderer_registration.hpp"
#include "qor_core/geometry.hpp"

namespace qor_toolkit_gtk {

qor_core::Size measure_node_widget(GtkBackend& backend,
                                   const qor_contract::RendererRegistry& renderers,
                                   GtkWidget* widget, std::string_view kind,
                                   const qor_core::SizeProposal& proposal);

// GTK's natural baseline of the widget laid out at `width` (unconstrained when it is 0 or less),
// for the kinds whose height follows their width; none for the others, and when GTK has none.
std::optional<double> native_baseline_at(GtkWidget* widget, std::string_view kind, double width);

}  // namespace qor_toolkit_gtk
