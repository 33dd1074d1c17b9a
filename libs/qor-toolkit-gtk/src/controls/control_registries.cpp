#include "controls/control_registries.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {

struct ControlRegistryState {
  qor_contract::WidgetRegistry<ComboRecord> combos = qor_contract::new_spec_registry<ComboRecord>();
  qor_contract::WidgetRegistry<ColorPickerRecord> colors =
      qor_contract::new_spec_registry<ColorPickerRecord>();
  qor_contract::WidgetRegistry<SearchFieldRecord> searches =
      qor_contract::new_spec_registry<SearchFieldRecord>();
  qor_contract::WidgetRegistry<StepperRecord> steppers =
      qor_contract::new_spec_registry<StepperRecord>();
  DateTimeRegistries datetimes{qor_contract::new_spec_registry<DatePickerRecord>(),
                               qor_contract::new_spec_registry<TimePickerRecord>()};
};

thread_local constinit qor::ThreadSlot<ControlRegistryState> t_controls{"control registries"};

}  // namespace

qor_contract::WidgetRegistry<ComboRecord>& combobox_registry() { return t_controls.get().combos; }
qor_contract::WidgetRegistry<ColorPickerRecord>& colorpicker_registry_tls() {
  return t_controls.get().colors;
}
qor_contract::WidgetRegistry<SearchFieldRecord>& searchfield_registry_tls() {
  return t_controls.get().searches;
}
qor_contract::WidgetRegistry<StepperRecord>& stepper_registry_tls() {
  return t_controls.get().steppers;
}
DateTimeRegistries& datetime_registry_tls() { return t_controls.get().datetimes; }

}  // namespace qor_toolkit_gtk
