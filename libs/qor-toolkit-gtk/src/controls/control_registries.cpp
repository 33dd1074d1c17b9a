/*
 * Keeps the controls' records in one thread-local state and hands out a reference to the registry
 * for each family. The colour picker and the combobox insert a record when built, look it up to
 * update, and remove it on unmount. The registries share one slot, so they are created and torn
 * down together.
 */
#include "controls/control_registries.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {

struct ControlRegistryState {
  qor_contract::WidgetRecords<ComboRecord> combos{"qor-controls-combos",
                                                  qor_contract::OnUnmount::forget};
  qor_contract::WidgetRecords<ColorPickerRecord> colors{"qor-controls-color-pickers",
                                                        qor_contract::OnUnmount::forget};
  qor_contract::WidgetRecords<SearchFieldRecord> searches{"qor-controls-search-fields",
                                                          qor_contract::OnUnmount::forget};
  qor_contract::WidgetRecords<StepperRecord> steppers{"qor-controls-steppers",
                                                      qor_contract::OnUnmount::forget};
  DateTimeRegistries datetimes;
};

// constinit makes the compiler reject a slot that would need run-time initialisation.
thread_local constinit qor::ThreadSlot<ControlRegistryState> t_controls{"control registries"};

}  // namespace

// Like the accessors below, returns a reference into the calling thread's state, so it must not
// outlive that state.
qor_contract::WidgetRecords<ComboRecord>& combobox_registry() { return t_controls.get().combos; }
qor_contract::WidgetRecords<ColorPickerRecord>& colorpicker_registry_tls() {
  return t_controls.get().colors;
}
qor_contract::WidgetRecords<SearchFieldRecord>& searchfield_registry_tls() {
  return t_controls.get().searches;
}
qor_contract::WidgetRecords<StepperRecord>& stepper_registry_tls() {
  return t_controls.get().steppers;
}
DateTimeRegistries& datetime_registry_tls() { return t_controls.get().datetimes; }

}  // namespace qor_toolkit_gtk
