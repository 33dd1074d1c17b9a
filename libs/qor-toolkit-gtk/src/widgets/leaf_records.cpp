/*
 * Builds the per-thread records of the leaf widgets and ties their CSS provider store to the
 * function that takes a provider off the default display.
 */
#include "widgets/leaf_records.hpp"

#include "qor/function.hpp"

namespace qor_toolkit_gtk {
namespace {

void remove_provider_from_display(qor_core::GRef<GtkCssProvider> provider) {
  // Without a display there is nothing to detach from.
  if (GdkDisplay* display = gdk_display_get_default()) {
    gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(provider.get()));
  }
}

}  // namespace

LeafRecords::LeafRecords()
    : css_providers(
          "qor-widgets-css-providers", qor_contract::OnUnmount::forget,
          qor::share_fn<void(qor_core::GRef<GtkCssProvider>)>(&remove_provider_from_display)) {}

}  // namespace qor_toolkit_gtk
