// The "qor-piece-settings.slot" renderer: an empty GtkFixed the backend puts the slot's content
// into, recorded by slot key so the settings can move it where they want it.
#include "qor/panic.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_piece_settings/settings_slots.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "settings_gtk/settings_gtk_state.hpp"

namespace qor_piece_settings {
namespace {

qor_core::GRef<GtkWidget> build_slot_widget(qor_contract::GtkBackend&, qor::AnyRef props,
                                            qor_core::NodeId) {
  const SlotProps* slot = props.get_if<SlotProps>();
  if (slot == nullptr) qor::panic("qor renderer: props are not SlotProps");
  auto fixed = qor_core::GRef<GtkWidget>::retain(qor_toolkit_gtk::new_layout_fixed());
  if (slot->mode == SlotMode::Anchor) {
    gtk_widget_set_visible(fixed.get(), false);
    gtk_widget_set_can_target(fixed.get(), false);
    gtk_widget_set_can_focus(fixed.get(), false);
  }
  detail::SettingsGtkState& state = detail::settings_gtk_state();
  {
    qor_core::GRef<GtkWidget> replaced;  // released after the borrow
    auto widgets = state.slot_widgets.borrow_mut();
    auto [at, inserted] = widgets->try_emplace(slot->key, fixed);
    if (!inserted) replaced = std::exchange(at->second, fixed);
  }
  state.slot_keys.insert(fixed.get(), slot->key);
  return fixed;
}

// A slot shows whatever its content is; no record changes it.
void update_slot(qor_contract::GtkBackend&, GtkWidget*, qor::AnyRef) {}

qor_core::Size measure_slot(qor_contract::GtkBackend&, GtkWidget*,
                            const qor_core::SizeProposal& proposal) {
  return {proposal.width.value_or(0), proposal.height.value_or(0)};
}

void unmount_slot(qor_contract::GtkBackend&, GtkWidget* widget) {
  if (detail::SettingsGtkState* state = detail::peek_settings_gtk_state()) {
    (void)state->slot_keys.remove(widget);
  }
}

}  // namespace

qor_contract::RendererRegistration settings_slot_renderer() {
  return {kSlotKind, &build_slot_widget, &update_slot, &measure_slot, &unmount_slot};
}

}  // namespace qor_piece_settings
