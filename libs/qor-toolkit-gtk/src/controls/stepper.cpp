// The stepper: a spin button over the props' range, reporting each value the user sets.
#include <algorithm>

#include "controls/control_registries.hpp"
#include "controls/control_renderers_impl.hpp"
#include "controls/control_support.hpp"
#include "controls/control_values.hpp"
#include "qor_core/control_props.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;

// The name that a stepper's events carry beside the value.
constexpr std::string_view kStepperValue = "stepper:value";
// The spin button shows at most this many digits and refuses more.
constexpr std::uint32_t kMaxDigits = 20;

}  // namespace

// Sets the button up completely before connecting the handler, so the starting value is not
// reported. The record is stored under the spin button itself, where stepper_update looks for it.
GRef<GtkWidget> stepper_build(GtkBackend&, qor::AnyRef props, qor_core::NodeId node) {
  const auto& p = control_props_or_panic<qor_core::StepperProps>(props, "StepperProps");
  const SyncFlag syncing = std::make_shared<bool>(false);
  const auto spin =
      GRef<GtkWidget>::retain(gtk_spin_button_new(nullptr, 0, std::min(p.digits, kMaxDigits)));
  GtkSpinButton* button = GTK_SPIN_BUTTON(spin.get());
  {
    RaisedFlag raised(syncing);
    // The range must come before the value: GTK clamps a value to the current range, and the fresh
    // button's range is still empty.
    gtk_spin_button_set_range(button, p.minimum, p.maximum);
    // The second increment is the page step, ten times the plain one: a step of 0.5 pages by 5.
    gtk_spin_button_set_increments(button, p.step, p.step * 10);
    // Stepping stops at the ends of the range instead of jumping to the other end.
    gtk_spin_button_set_wrap(button, FALSE);
    gtk_spin_button_set_value(button, p.value);
  }
  qor_core::connect(
      spin.get(), "value-changed", [syncing, target = node.bits()](GtkSpinButton* changed) {
        if (*syncing) return;
        const double value = gtk_spin_button_get_value(changed);
        // The value goes out both as text and as a number: 2.5 is sent as "2.5" and 2.5.
        emit_event(target,
                   qor_core::TreeEvent::Named{stepper_value_text(value), kStepperValue, value});
      });
  stepper_registry_tls().insert(spin.get(), StepperRecord{spin, syncing});
  return spin;
}

void stepper_update(GtkBackend&, GtkWidget* widget, qor::AnyRef update) {
  const auto* change = update.get_if<qor_core::StepperUpdate>();
  if (change == nullptr || !GTK_IS_SPIN_BUTTON(widget)) return;
  const auto record = stepper_registry_tls().lookup(widget);
  if (!record) return;
  // Raised around the change so that the handler from stepper_build does not report it as the
  // user's. GTK still clamps the value to the range set in build.
  RaisedFlag raised(record->syncing);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(record->spin.get()), change->value);
}

// The proposal is ignored: the size is the natural one, at least 96 by 24.
qor_core::Size stepper_measure(GtkBackend&, GtkWidget* widget,
                               const qor_core::SizeProposal& proposal) {
  return floored_control_size(widget, proposal, 96, 24, false);
}

void stepper_unmount(GtkBackend&, GtkWidget* widget) {
  (void)stepper_registry_tls().remove(widget);
}

}  // namespace qor_toolkit_gtk
