#pragma once
// The per-thread records of the six native controls, one registry per control family keyed by
// the control's root widget. An entry holds the widgets its updates change and the control's
// syncing flag; unmount (or the widget's end) removes it. Main thread; using a registry after
// the thread's state was torn down panics.

#include <gtk/gtk.h>

#include <memory>

#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

// Raised while a renderer changes its own widgets: every change handler of the control then
// does nothing, so only the user's changes are reported.
using SyncFlag = std::shared_ptr<bool>;

// Raises the flag for its scope and puts back what it was.
class RaisedFlag {
 public:
  explicit RaisedFlag(SyncFlag flag) : flag_(std::move(flag)), previous_(*flag_) { *flag_ = true; }
  ~RaisedFlag() { *flag_ = previous_; }
  RaisedFlag(const RaisedFlag&) = delete;
  RaisedFlag& operator=(const RaisedFlag&) = delete;

 private:
  SyncFlag flag_;
  bool previous_;
};

struct ComboRecord {
  qor_core::GRef<GtkWidget> combo;
  qor_core::GRef<GtkWidget> entry;
  SyncFlag syncing;
};

struct ColorPickerRecord {
  qor_core::GRef<GtkWidget> button;
  SyncFlag syncing;
};

struct SearchFieldRecord {
  qor_core::GRef<GtkWidget> entry;
  SyncFlag syncing;
};

struct StepperRecord {
  qor_core::GRef<GtkWidget> spin;
  SyncFlag syncing;
};

struct DatePickerRecord {
  qor_core::GRef<GtkWidget> calendar;
  SyncFlag syncing;
  qor_core::GRef<GtkWidget> menu_button;  // empty for an inline calendar
};

struct TimePickerRecord {
  qor_core::GRef<GtkWidget> hour;
  qor_core::GRef<GtkWidget> minute;
  qor_core::GRef<GtkWidget> second;  // empty without seconds
  SyncFlag syncing;
};

struct DateTimeRegistries {
  qor_contract::WidgetRecords<DatePickerRecord> dates{"qor-controls-date-pickers",
                                                      qor_contract::OnUnmount::forget};
  qor_contract::WidgetRecords<TimePickerRecord> times{"qor-controls-time-pickers",
                                                      qor_contract::OnUnmount::forget};
};

qor_contract::WidgetRecords<ComboRecord>& combobox_registry();
qor_contract::WidgetRecords<ColorPickerRecord>& colorpicker_registry_tls();
qor_contract::WidgetRecords<SearchFieldRecord>& searchfield_registry_tls();
qor_contract::WidgetRecords<StepperRecord>& stepper_registry_tls();
DateTimeRegistries& datetime_registry_tls();

}  // namespace qor_toolkit_gtk
