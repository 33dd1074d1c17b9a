/*
 * Builds a spinner of one of two fixed sizes, noting that size in the leaf records under its
 * widget, and later starts or stops it.
 */
#include "widgets/spinner.hpp"

#include "qor_core/gobject.hpp"
#include "widgets/leaf_records.hpp"

namespace qor_toolkit_gtk {

qor_core::GRef<GObject> build_spinner(const SpinnerProps& props) {
  const int size = props.large ? 48 : 24;
  qor_core::GRef<GObject> spinner = qor_core::GRef<GObject>::retain(G_OBJECT(gtk_spinner_new()));
  GtkWidget* widget = GTK_WIDGET(spinner.get());
  gtk_widget_set_size_request(widget, size, size);
  leaf_records().spinners.insert(widget, size);
  gtk_spinner_set_spinning(GTK_SPINNER(widget), props.spinning);
  return spinner;
}

void update_spinner(GtkWidget* widget, qor::AnyRef update) {
  const auto* active = update.get_if<SpinnerActive>();
  // get_if gives null for a record of another type, so both tests come before the cast and the
  // read below.
  if (!GTK_IS_SPINNER(widget) || active == nullptr) return;
  gtk_spinner_set_spinning(GTK_SPINNER(widget), active->active);
}

}  // namespace qor_toolkit_gtk
