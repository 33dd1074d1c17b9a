#include "widgets/leaf_records.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {

thread_local constinit qor::ThreadSlot<LeafRecords> t_leaf_records{"leaf records"};

void remove_provider_from_display(qor_core::GRef<GtkCssProvider> provider) {
  if (GdkDisplay* display = gdk_display_get_default()) {
    gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(provider.get()));
  }
}

}  // namespace

LeafRecords::LeafRecords()
    : css_providers(
          "qor-widgets-css-providers", qor_contract::OnUnmount::forget,
          qor::share_fn<void(qor_core::GRef<GtkCssProvider>)>(&remove_provider_from_display)) {}

LeafRecords& leaf_records() { return t_leaf_records.get(); }

}  // namespace qor_toolkit_gtk
