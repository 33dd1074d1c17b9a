#include "backend/backend_state.hpp"

#include <adwaita.h>

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {

thread_local constinit qor::ThreadSlot<BackendThreadState> t_backend_state{"backend thread state"};
thread_local constinit qor::ThreadSlot<SpinnerRegistryState> t_spinner_registry{"spinner registry"};
thread_local constinit qor::ThreadSlot<HeaderRegistryState> t_header_registries{
    "header registries"};

void remove_provider_from_display(qor_core::GRef<GtkCssProvider> provider) {
  if (GdkDisplay* display = gdk_display_get_default()) {
    gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(provider.get()));
  }
}

void take_boxes_out_of_header_bar(HeaderRecord record) {
  auto* bar = ADW_HEADER_BAR(record.header_bar.get());
  for (const qor_core::GRef<GtkWidget>& box : {record.start_box, record.end_box}) {
    if (box && gtk_widget_get_parent(box.get()) != nullptr) {
      adw_header_bar_remove(bar, box.get());
    }
  }
}

}  // namespace

// The registries are members initialised in declaration order, which is the order forget_widget
// visits them in.
BackendThreadState::BackendThreadState()
    : button_style_texts(qor_contract::new_spec_registry<ButtonStyleText>()),
      button_colors(qor_contract::new_spec_registry<qor_core::Rgba>()),
      focus_wired(qor_contract::new_spec_registry<Marker>()),
      canvas_encodings(qor_contract::new_spec_registry<std::shared_ptr<const EncodedCanvas>>()),
      value_widgets(qor_contract::new_spec_registry<ValueWidget>()),
      css_providers(qor_contract::new_spec_registry<qor_core::GRef<GtkCssProvider>>(
          qor::share_fn<void(qor_core::GRef<GtkCssProvider>)>(&remove_provider_from_display))),
      side_layouts(qor_contract::new_spec_registry<std::shared_ptr<SideLayoutRecord>>()),
      host_slots(qor_contract::new_spec_registry<SlotChoice>()),
      slot_hosts(qor_contract::new_spec_registry<std::shared_ptr<SlotHostRecord>>()),
      child_slots(qor_contract::new_spec_registry<SlotChoice>()),
      row_positions(qor_contract::new_spec_registry<std::uint32_t>()),
      fixed_child_words(qor_contract::new_spec_registry<std::uint64_t>()),
      window_sized_set(qor_contract::new_spec_registry<Marker>()),
      escape_dismissable(qor_contract::new_spec_registry<Marker>()) {}

BackendThreadState::~BackendThreadState() = default;

BackendThreadState& backend_state() { return t_backend_state.get(); }

BackendThreadState* backend_state_if_live() noexcept { return t_backend_state.peek(); }

SpinnerRegistryState& spinner_registry_state() { return t_spinner_registry.get(); }

HeaderRegistryState::HeaderRegistryState()
    : header_bars(qor_contract::new_spec_registry<HeaderRecord>(
          qor::share_fn<void(HeaderRecord)>(&take_boxes_out_of_header_bar))),
      windows(qor_contract::new_spec_registry<std::shared_ptr<BackendWindowRecord>>()) {}

HeaderRegistryState& header_registry_state() { return t_header_registries.get(); }

}  // namespace qor_toolkit_gtk
