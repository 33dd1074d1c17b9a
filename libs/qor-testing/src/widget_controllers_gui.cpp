/*
 * Lists the event controllers of a widget as references the caller owns.
 */
#include "qor_testing/widget_controllers.hpp"

namespace qor_testing {

std::vector<qor_core::GRef<GtkEventController>> widget_controllers(GtkWidget* widget) {
  const auto model = qor_core::GRef<GListModel>::adopt(gtk_widget_observe_controllers(widget));
  std::vector<qor_core::GRef<GtkEventController>> controllers;
  for (guint i = 0; i < g_list_model_get_n_items(model.get()); ++i) {
    // g_list_model_get_item hands over a reference, so adopting it without taking another keeps
    // the count balanced.
    controllers.push_back(qor_core::GRef<GtkEventController>::adopt(
        static_cast<GtkEventController*>(g_list_model_get_item(model.get(), i))));
  }
  return controllers;
}

}  // namespace qor_testing
