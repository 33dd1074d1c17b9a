#pragma once

// measure_native with what the backend keeps about the widget: a label's styled text, a
// navigation menu's rows and the registered renderers.

#include <gtk/gtk.h>

#include <string_view>

#include "qor_contract/renderer_registration.hpp"
#include "qor_core/geometry.hpp"

namespace qor_toolkit_gtk {

qor_core::Size measure_node_widget(GtkBackend& backend,
                                   const qor_contract::RendererRegistry& renderers,
                                   GtkWidget* widget, std::string_view kind,
                                   const qor_core::SizeProposal& proposal);

}  // namespace qor_toolkit_gtk
