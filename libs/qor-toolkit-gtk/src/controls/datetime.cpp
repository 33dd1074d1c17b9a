// The date picker (a calendar, inline or in a popover under a button showing the date) and the
// time picker (linked spin buttons for hour, minute and optionally second).
#include <cmath>

#include "backend/gtk_owned.hpp"
#include "controls/control_registries.hpp"
#include "controls/control_renderers_impl.hpp"
#include "controls/control_support.hpp"
#include "controls/control_values.hpp"
#include "qor/num.hpp"
#include "qor_core/control_props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GOwned;
using qor_core::GRef;
using qor_core::PackedDate;

// The names that the pickers' events carry beside the value text.
constexpr std::string_view kDateValue = "datepicker:value";
constexpr std::string_view kTimeValue = "timepicker:value";

// The calendar's selected date, when it is one the value texts accept.
std::optional<PackedDate> calendar_date(GtkCalendar* calendar) {
  // gtk_calendar_get_date hands over a reference of its own, which GOwned releases on every
  // return.
  GOwned<GDateTime> selected(gtk_calendar_get_date(calendar));
  if (selected == nullptr) return std::nullopt;
  int year = 0;
  int month = 0;
  int day = 0;
  g_date_time_get_ymd(selected.get(), &year, &month, &day);
  // Checked while the values are still ints: narrowed to eight bits first, a month of 257 would
  // pass as 1.
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return is_valid_date(year, static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day));
}

// Selects the date at local midnight; an impossible date selects nothing.
void select_calendar_date(GtkCalendar* calendar, const SyncFlag& syncing, const PackedDate& date) {
  // GLib answers null for a date that does not exist, such as 30 February, and the calendar then
  // keeps the selection it had.
  GOwned<GDateTime> midnight(g_date_time_new_local(date.year, date.month, date.day, 0, 0, 0));
  if (midnight == nullptr) return;
  // Selecting a day emits "day-selected" during the call. The raised flag tells the reporting
  // handler that the program made the change, so no event goes out.
  RaisedFlag raised(syncing);
  gtk_calendar_select_day(calendar, midnight.get());
}

void set_date_label(GtkWidget* menu_button, const PackedDate& date) {
  gtk_menu_button_set_label(GTK_MENU_BUTTON(menu_button), date_label_text(date).c_str());
}

// Makes one field counting from 0 to `upper` in steps of 1. It wraps, so minute 59 steps to 0, and
// the hour field is not carried along. The value is set before the caller connects any handler, so
// the starting value is not reported.
GRef<GtkWidget> time_spin(double upper, std::uint8_t value) {
  auto spin = GRef<GtkWidget>::retain(gtk_spin_button_new_with_range(0, upper, 1));
  gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(spin.get()), TRUE);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(spin.get()), GTK_ORIENTATION_VERTICAL);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin.get()), value);
  return spin;
}

// The time picker's spin buttons as its change handlers hold them: weakly, since the buttons
// hold the handlers. No second button: the second counts 0.
struct TimeSpins {
  qor_core::GWeak<GtkWidget> hour;
  qor_core::GWeak<GtkWidget> minute;
  qor_core::GWeak<GtkWidget> second;
};

std::int64_t spin_seconds(const qor_core::GWeak<GtkWidget>& weak, std::int64_t unit) {
  const GRef<GtkWidget> spin = weak.lock();
  // A button that is gone or was never made adds nothing to the sum.
  if (!spin) return 0;
  // Cut toward zero; NaN counts 0.
  return qor::sat_cast<std::int64_t>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin.get()))) * unit;
}

// Adds the fields up as seconds and splits the sum again: 9, 5 and 7 give 32400 + 300 + 7 = 32707,
// which is 09:05:07.
qor_core::ClockTime shown_time(const TimeSpins& spins) {
  return seconds_to_hms(spin_seconds(spins.hour, 3600) + spin_seconds(spins.minute, 60) +
                        spin_seconds(spins.second, 1));
}

}  // namespace

// Builds the calendar first and then, unless the style is inline, a menu button whose popover
// holds it. The widget returned is also the key of the record, so update and unmount must be given
// that same widget: the calendar when inline, otherwise the button.
GRef<GtkWidget> datepicker_build(GtkBackend&, qor::AnyRef props, qor_core::NodeId node) {
  const auto& p = control_props_or_panic<qor_core::DateProps>(props, "DateProps");
  const SyncFlag syncing = std::make_shared<bool>(false);
  const auto calendar = GRef<GtkWidget>::retain(gtk_calendar_new());
  // Selected before either handler is connected, so the starting date causes no event.
  select_calendar_date(GTK_CALENDAR(calendar.get()), syncing, p.date);
  qor_core::connect(
      calendar.get(), "day-selected", [syncing, target = node.bits()](GtkCalendar* changed) {
        // Lets only the user's selections through; select_calendar_date raises this flag around
        // the program's own.
        if (*syncing) return;
        if (const auto date = calendar_date(changed)) {
          emit_event(target, qor_core::TreeEvent::Named{format_date(*date), kDateValue, 0});
        }
      });
  if (p.style == qor_core::DatePickerStyle::Inline) {
    // The empty last field marks the inline form: datepicker_update then has no label to set.
    datetime_registry_tls().dates.insert(calendar.get(), DatePickerRecord{calendar, syncing, {}});
    return calendar;
  }
  const auto menu_button = GRef<GtkWidget>::retain(gtk_menu_button_new());
  // The first selection is already made and the label handler is not connected yet, so the label
  // needs its first text here.
  set_date_label(menu_button.get(), p.date);
  GtkWidget* popover = gtk_popover_new();
  gtk_popover_set_child(GTK_POPOVER(popover), calendar.get());
  gtk_menu_button_set_popover(GTK_MENU_BUTTON(menu_button.get()), popover);
  // The label follows every selection, the user's and the program's alike. The button is held
  // weakly: it holds the calendar, which holds this handler.
  qor_core::connect(
      calendar.get(), "day-selected",
      [weak = qor_core::GWeak<GObject>(G_OBJECT(menu_button.get()))](GtkCalendar* changed) {
        const GRef<GObject> button = weak.lock();
        const auto date = calendar_date(changed);
        // The syncing flag is deliberately not asked here, unlike in the reporting handler. A
        // button already gone or a date that cannot be read leaves the label alone.
        if (button && date) set_date_label(GTK_WIDGET(button.get()), *date);
      });
  datetime_registry_tls().dates.insert(menu_button.get(),
                                       DatePickerRecord{calendar, syncing, menu_button});
  return menu_button;
}

void datepicker_update(GtkBackend&, GtkWidget* widget, qor::AnyRef update) {
  const auto* date = update.get_if<qor_core::DateUpdate>();
  // Both classes are let in because the picker's outer widget is a calendar when inline and a menu
  // button otherwise.
  if (date == nullptr || !(GTK_IS_CALENDAR(widget) || GTK_IS_MENU_BUTTON(widget))) return;
  const auto record = datetime_registry_tls().dates.lookup(widget);
  if (!record) return;
  GtkCalendar* calendar = GTK_CALENDAR(record->calendar.get());
  const auto current = calendar_date(calendar);
  // A date that is already selected is not selected again. When the calendar's own date cannot be
  // read, the new one is selected in any case.
  if (!current || *current != *date) select_calendar_date(calendar, record->syncing, *date);
  if (record->menu_button) set_date_label(record->menu_button.get(), *date);
}

// The passed false makes the width the natural one whatever is proposed, with a floor of 60 by 22.
qor_core::Size datetime_measure(GtkBackend&, GtkWidget* widget,
                                const qor_core::SizeProposal& proposal) {
  return floored_control_size(widget, proposal, 60, 22, false);
}

// Once the record is gone, a late datepicker_update for this widget finds nothing and returns.
void datepicker_unmount(GtkBackend&, GtkWidget* widget) {
  (void)datetime_registry_tls().dates.remove(widget);
}

// Lays the fields out in one row and gives each the same handler, so a change in any of them
// reports the whole time and not just the changed part. The record is stored under the box, which
// is the widget that timepicker_update and timepicker_unmount must be given.
GRef<GtkWidget> timepicker_build(GtkBackend&, qor::AnyRef props, qor_core::NodeId node) {
  const auto& p = control_props_or_panic<qor_core::TimeProps>(props, "TimeProps");
  const SyncFlag syncing = std::make_shared<bool>(false);
  const auto box = GRef<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_add_css_class(box.get(), "linked");
  gtk_widget_set_halign(box.get(), GTK_ALIGN_START);
  // The second stays empty unless the props ask for it, and the code below and timepicker_update
  // test for that.
  TimePickerRecord record{time_spin(23, p.time.hour), time_spin(59, p.time.minute), {}, syncing};
  gtk_box_append(GTK_BOX(box.get()), record.hour.get());
  gtk_box_append(GTK_BOX(box.get()), gtk_label_new(":"));
  gtk_box_append(GTK_BOX(box.get()), record.minute.get());
  if (p.show_seconds) {
    record.second = time_spin(59, p.time.second);
    gtk_box_append(GTK_BOX(box.get()), gtk_label_new(":"));
    gtk_box_append(GTK_BOX(box.get()), record.second.get());
  }
  // One set of weak references shared by all the handlers. Without a seconds field its last
  // reference is empty, and spin_seconds counts that as 0, so format_time leaves the seconds out.
  const auto spins = std::make_shared<TimeSpins>(
      TimeSpins{qor_core::GWeak<GtkWidget>(record.hour), qor_core::GWeak<GtkWidget>(record.minute),
                qor_core::GWeak<GtkWidget>(record.second)});
  for (const GRef<GtkWidget>* spin : {&record.hour, &record.minute, &record.second}) {
    if (!*spin) continue;
    qor_core::connect(
        spin->get(), "value-changed", [syncing, spins, target = node.bits()](GtkSpinButton*) {
          // timepicker_update holds this flag up while it sets the fields, which keeps the
          // program's changes from being reported.
          if (*syncing) return;
          emit_event(target,
                     qor_core::TreeEvent::Named{format_time(shown_time(*spins)), kTimeValue, 0});
        });
  }
  // Moved only now, because the loop above still reads the record's fields.
  datetime_registry_tls().times.insert(box.get(), std::move(record));
  return box;
}

void timepicker_update(GtkBackend&, GtkWidget* widget, qor::AnyRef update) {
  const auto* change = update.get_if<qor_core::TimeUpdate>();
  if (change == nullptr || !GTK_IS_BOX(widget)) return;
  const auto record = datetime_registry_tls().times.lookup(widget);
  if (!record) return;
  // One flag covers all the fields. Without it, going from 09:59 to 10:00 would first report
  // 10:59, a time nobody chose, as the hour is set before the minute.
  RaisedFlag raised(record->syncing);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(record->hour.get()), change->time.hour);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(record->minute.get()), change->time.minute);
  // A picker without a seconds field drops the seconds of the update.
  if (record->second) {
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(record->second.get()), change->time.second);
  }
}

// Drops the record, after which timepicker_update ignores the box.
void timepicker_unmount(GtkBackend&, GtkWidget* widget) {
  (void)datetime_registry_tls().times.remove(widget);
}

}  // namespace qor_toolkit_gtk
