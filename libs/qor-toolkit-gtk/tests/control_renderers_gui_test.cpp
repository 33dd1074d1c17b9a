// The six native control renderers on real widgets, reached through the backend's renderer
// registry: what the user's changes report, that the program's own updates report nothing, and
// what the renderers refuse.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "backend/gtk_owned.hpp"
#include "controls/control_registries.hpp"
#include "delivered_events.hpp"
#include "qor/panic.hpp"
#include "qor_contract/renderer_registration.hpp"
#include "qor_core/control_props.hpp"
#include "qor_core/native_kind.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_toolkit_gtk/control_renderers.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::control_renderers_gui_test {
namespace {

using qor_core::GRef;
using qor_core::TreeEvent;
using namespace std::chrono_literals;

// The one node id build() gives every control, so that events() can check each report comes back
// under it.
constexpr std::uint64_t kNode = 57;

// Longer than the search entry's pause before it reports.
void settle(std::chrono::milliseconds time = 400ms) {
  // The condition never holds, so the main loop runs for the whole time: that no event comes can
  // only be shown by waiting for it.
  qor_testing::pump_until([] { return false; }, time);
}

// The expected form of a report that goes out under a name. Only the stepper's carry a number;
// colour, date and time reports are compared with the default 0.
TreeEvent named(std::string payload, std::string_view name, double value = 0) {
  return TreeEvent::Named{std::move(payload), name, value};
}

// Drives the controls as the backend does, by kind string and type-erased props. A test makes a
// program's change with update() and a user's change by calling GTK on the widget itself; the
// first must leave events_ empty, the second must fill it.
class ControlRenderers : public testing::Test {
 protected:
  void SetUp() override { deliver_events_into(events_); }
  // The sink set in SetUp writes into events_, so it is replaced by an empty one before the
  // fixture goes.
  void TearDown() override { backend_.set_event_sink({}); }

  // The reference returned is the test's own hold on the control, which is put in no window or
  // parent.
  GRef<GtkWidget> build(std::string_view kind, qor::AnyRef props) {
    GRef<GObject> widget = backend_.create_node_widgets(kind, props, kNode);
    return std::move(widget).cast<GtkWidget>();
  }
  void update(const GRef<GtkWidget>& widget, std::string_view kind, qor::AnyRef change) {
    backend_.update_node_widgets(G_OBJECT(widget.get()), qor_core::native_kind_of(kind), kind,
                                 change, nullptr);
  }
  // Without a width the control is asked for its natural size. A height is never proposed.
  qor_core::Size measure(const GRef<GtkWidget>& widget, std::string_view kind,
                         std::optional<double> width = std::nullopt) {
    return backend_.measure_label(G_OBJECT(widget.get()), kind,
                                  qor_core::SizeProposal{width, std::nullopt});
  }
  // Copies what has been delivered so far without emptying it, so a test that wants only later
  // reports must clear events_ first. A report for another node fails the calling test here.
  std::vector<TreeEvent> events() const {
    std::vector<TreeEvent> seen;
    for (const auto& [node, event] : *events_) {
      EXPECT_EQ(node, kNode);
      seen.push_back(event);
    }
    return seen;
  }

  // Declared before backend_, so it is destroyed after it.
  std::shared_ptr<Delivered> events_ = std::make_shared<Delivered>();
  GtkBackend backend_{qor_contract::build_renderer_registry(renderer_registrations())};
};

// The editable part of a combo box is its child widget; the combo itself has no text to read or
// type into.
GtkWidget* combo_entry(const GRef<GtkWidget>& combo) {
  return gtk_combo_box_get_child(GTK_COMBO_BOX(combo.get()));
}

// Goes through GtkEditable because it serves both the combo's GtkEntry and the search entry, which
// is no GtkEntry. The text belongs to the widget and is replaced by its next change, hence the
// copy.
std::string entry_text(GtkWidget* editable) {
  return gtk_editable_get_text(GTK_EDITABLE(editable));
}

// The order is part of what is checked: the tests below pair table[i] with type names, updates and
// registries by position, so a reordered table would have to be matched in each of them.
TEST(ControlRendererTable, SixKindsInOrderEachWithAllFourOperations) {
  std::vector<std::string_view> kinds;
  std::vector<qor_contract::RendererRegistration> entries;
  for (const qor_contract::RegistrationFn entry : renderer_registrations()) {
    entries.push_back(entry());
    kinds.push_back(entries.back().kind);
    EXPECT_NE(entries.back().build, nullptr);
    EXPECT_NE(entries.back().update, nullptr);
    EXPECT_NE(entries.back().measure, nullptr);
    EXPECT_NE(entries.back().unmount, nullptr);
  }
  EXPECT_EQ(kinds, (std::vector<std::string_view>{"qor.piece.combobox", "qor.piece.colorpicker",
                                                  "qor.piece.searchfield", "qor.piece.stepper",
                                                  "qor.piece.datepicker", "qor.piece.timepicker"}));
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[4].measure, entries[5].measure) << "date and time share one measure";
}

TEST_F(ControlRenderers, PropsOfAnotherTypePanicWithTheControlsTypeName) {
  const std::vector<std::string_view> names = {"ComboProps",   "ColorProps", "SearchProps",
                                               "StepperProps", "DateProps",  "TimeProps"};
  const auto table = renderer_registrations();
  ASSERT_EQ(table.size(), names.size());
  // Wrong for the first five renderers but right for the sixth, the time picker.
  const qor_core::TimeProps foreign_to_most;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const qor_contract::RendererRegistration entry = table[i]();
    // The time picker gets the stepper's props instead.
    const qor_core::StepperProps stepper;
    const qor::AnyRef wrong = i == 5 ? qor::AnyRef(stepper) : qor::AnyRef(foreign_to_most);
    // For i = 0 the whole message is "qor renderer: props are not ComboProps".
    const std::string text = "qor renderer: props are not " + std::string(names[i]);
    try {
      (void)entry.build(backend_, wrong, qor_core::NodeId::from_bits(kNode));
      // Reached only when build returned instead of panicking, so a renderer that accepts foreign
      // props cannot pass unnoticed.
      ADD_FAILURE() << entry.kind << " built foreign props";
    } catch (const qor::Panic& panic) {
      EXPECT_EQ(panic.what(), text);
    }
    // At a GTK callback the guard contains it.
    qor_testing::CaptureLog log;
    // The same build once more, now inside the guard: the panic must not leave it, as it may not
    // unwind through GTK's C frames, and is found in the log instead, behind the guard's own
    // prefix.
    qor::ffi_guard([&] { (void)entry.build(backend_, wrong, qor_core::NodeId::from_bits(kNode)); });
    EXPECT_TRUE(log.contains("panic contained at an FFI boundary: " + text)) << entry.kind;
  }
}

TEST_F(ControlRenderers, ForeignUpdatesAndWidgetsOfAnotherClassAreIgnored) {
  const GRef<GtkWidget> stepper =
      build("qor.piece.stepper", qor_core::StepperProps{4, 0, 10, 1, 0});
  const GRef<GtkWidget> search = build("qor.piece.searchfield", qor_core::SearchProps{"find", ""});
  // A foreign value of each kind's update.
  update(stepper, "qor.piece.stepper", qor_core::SearchUpdate{"7"});
  // Both updates hold a 7 the other control could show, so values still at 4 and "find" mean the
  // type was checked before anything was applied.
  update(search, "qor.piece.searchfield", qor_core::StepperUpdate{7});
  EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(stepper.get())), 4);
  EXPECT_EQ(entry_text(search.get()), "find");
  // Every renderer handed a widget that is not its own (or has no record) does nothing.
  const auto label = GRef<GtkWidget>::retain(gtk_label_new("other"));
  // The right class for the stepper, but not built by a renderer, so it has no record. It starts
  // at 0 and its range of 0 to 9 would take the 5 sent below; staying at 0 shows the update was
  // refused, not clamped.
  const auto unregistered = GRef<GtkWidget>::retain(gtk_spin_button_new_with_range(0, 9, 1));
  const qor_core::ComboUpdate combo_text{qor_core::ComboUpdate::Text{"x"}};
  const qor_core::ColorUpdate color{{1, 0, 0, 1}};
  const qor_core::SearchUpdate search_text{"x"};
  const qor_core::StepperUpdate value{5};
  const qor_core::DateUpdate date{2024, 3, 5};
  const qor_core::TimeUpdate time{{9, 5, 0}};
  const std::vector<qor::AnyRef> changes = {combo_text, color, search_text, value, date, time};
  const auto table = renderer_registrations();
  // Each renderer gets its own kind of update for three widgets: a label, the spin button without
  // a record, and the search entry. Only one of these pairs belongs together, the search renderer
  // (i = 2) with the search entry, which is why that text alone changes, from "find" to "x".
  for (std::size_t i = 0; i < table.size(); ++i) {
    const qor_contract::RendererRegistration entry = table[i]();
    entry.update(backend_, label.get(), changes[i]);
    entry.update(backend_, unregistered.get(), changes[i]);
    entry.update(backend_, search.get(), changes[i]);
  }
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label.get())), "other");
  EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(unregistered.get())), 0);
  EXPECT_EQ(entry_text(search.get()), "x") << "its own update still applies";
  // The search entry reports late, so the "x" the program set needs this wait before the absence
  // of events means anything.
  settle();
  EXPECT_TRUE(events().empty());
}

TEST_F(ControlRenderers, ComboboxReportsTypingAndKeepsItAcrossNewOptions) {
  const GRef<GtkWidget> combo =
      build("qor.piece.combobox", qor_core::ComboProps{{"Red", "Green"}, "Gr", "Colour"});
  ASSERT_TRUE(GTK_IS_COMBO_BOX_TEXT(combo.get()));
  GtkWidget* entry = combo_entry(combo);
  ASSERT_TRUE(GTK_IS_ENTRY(entry));
  EXPECT_EQ(entry_text(entry), "Gr");
  EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(entry)), "Colour");
  // Filling in the initial "Gr" changes the entry too, but it is the program's text and must not
  // be reported.
  EXPECT_TRUE(events().empty());

  // Position 2 is the end of "Gr", so inserting "ee" gives "Gree". The -1 below takes the inserted
  // text up to its terminating zero.
  int at = 2;
  gtk_editable_insert_text(GTK_EDITABLE(entry), "ee", -1, &at);  // the user types
  EXPECT_EQ(events(), (std::vector<TreeEvent>{TreeEvent::TextChanged{"Gree"}}));
  events_->clear();

  update(combo, "qor.piece.combobox",
         qor_core::ComboUpdate{qor_core::ComboUpdate::Options{{"Blue", "Black", "Brown"}}});
  // None of the new options begins with "Gree": the typed text stays whether or not it matches the
  // list.
  EXPECT_EQ(entry_text(entry), "Gree");
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo.get()));
  // Three rows, not five: the new options replace "Red" and "Green" instead of being added to
  // them.
  EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 3);
  // Choosing an item puts its text in the entry; the options update puts the typed text back.
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo.get()), 1);
  // Drops whatever the choice itself reported, so the final check for no events covers just the
  // two program updates that follow.
  events_->clear();
  update(combo, "qor.piece.combobox",
         qor_core::ComboUpdate{qor_core::ComboUpdate::Options{{"Cyan"}}});
  // Index 1 was "Black". It is kept although the list now holds only "Cyan".
  EXPECT_EQ(entry_text(entry), "Black");
  update(combo, "qor.piece.combobox", qor_core::ComboUpdate{qor_core::ComboUpdate::Text{"Cy"}});
  // A text update, unlike an options update, does overwrite what the entry held, and the text need
  // not be an option.
  EXPECT_EQ(entry_text(entry), "Cy");
  EXPECT_TRUE(events().empty());
}

TEST_F(ControlRenderers, ColourPickerReportsTheToolkitsOwnChannels) {
  const GRef<GtkWidget> button =
      build("qor.piece.colorpicker", qor_core::ColorProps{"Tint", {0, 0, 1, 1}, true});
  ASSERT_TRUE(GTK_IS_COLOR_BUTTON(button.get()));
  EXPECT_TRUE(gtk_color_chooser_get_use_alpha(GTK_COLOR_CHOOSER(button.get())));
  EXPECT_STREQ(gtk_color_button_get_title(GTK_COLOR_BUTTON(button.get())), "Tint");
  GdkRGBA shown;
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button.get()), &shown);
  EXPECT_EQ(shown.blue, 1.0f);

  // The program's change must show in the button and yet report nothing; the picks further down
  // reach the same property directly and must each be reported.
  update(button, "qor.piece.colorpicker", qor_core::ColorUpdate{{0, 1, 0, 1}});
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button.get()), &shown);
  EXPECT_EQ(shown.green, 1.0f);
  EXPECT_TRUE(events().empty());

  // The user picks.
  const GdkRGBA red{1, 0, 0, 1};
  // Set on the chooser itself and not through update(), so the renderer takes it for the user's
  // pick.
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(button.get()), &red);
  // GdkRGBA channels are floats. 128/255 is about 0.50196078, but the nearest float, widened to
  // double, reads 0.501960813999176. The report carries that number as it is, neither rounded to a
  // byte nor shortened to fewer digits, with the channels in the order red, green, blue, alpha.
  const float mid = 128.0f / 255.0f;
  const GdkRGBA grey{mid, mid, mid, 1};
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(button.get()), &grey);
  EXPECT_EQ(events(),
            (std::vector<TreeEvent>{named("1 0 0 1", "colorpicker:value"),
                                    named("0.501960813999176 0.501960813999176 0.501960813999176 1",
                                          "colorpicker:value")}));

  // Channels out of range or NaN are held to 0..1.
  const GRef<GtkWidget> wild = build(
      "qor.piece.colorpicker",
      qor_core::ColorProps{"", {1e300, -3, std::numeric_limits<double>::quiet_NaN(), 2}, false});
  // 1e300 becomes 1 and -3 becomes 0. NaN needs a rule of its own, since it compares false with
  // both bounds and would slip through a plain clamp; it becomes 0.
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(wild.get()), &shown);
  EXPECT_EQ(shown.red, 1.0f);
  EXPECT_EQ(shown.green, 0.0f);
  EXPECT_EQ(shown.blue, 0.0f);
}

TEST_F(ControlRenderers, SearchFieldReportsOnlyTheUsersText) {
  const GRef<GtkWidget> search =
      build("qor.piece.searchfield", qor_core::SearchProps{"cats", "Search"});
  ASSERT_TRUE(GTK_IS_SEARCH_ENTRY(search.get()));
  EXPECT_EQ(entry_text(search.get()), "cats");
  gchar* raw = nullptr;
  g_object_get(search.get(), "placeholder-text", &raw, nullptr);
  // g_object_get hands over a copy of the string, which the owner here frees.
  const qor_core::GOwned<gchar> placeholder(raw);
  EXPECT_STREQ(placeholder.get(), "Search");

  // Updated with its own text: untouched, so not even "changed" fires.
  int changes = 0;
  // The swapped form passes &changes as the first argument, so the handler can take just the int
  // pointer. The plus turns the lambda into the function pointer that G_CALLBACK needs.
  const gulong watch = g_signal_connect_swapped(search.get(), "changed",
                                                G_CALLBACK(+[](int* n) { ++*n; }), &changes);
  update(search, "qor.piece.searchfield", qor_core::SearchUpdate{"cats"});
  EXPECT_EQ(changes, 0);
  // A new text from the program is shown; the entry's delayed report of it is not passed on.
  update(search, "qor.piece.searchfield", qor_core::SearchUpdate{"dogs"});
  // More than zero and not exactly one, because replacing a text may count as a deletion and an
  // insertion, each firing "changed".
  EXPECT_GT(changes, 0);
  // The handler writes to a local variable and the entry changes again below, so it is taken off
  // once it has served.
  g_signal_handler_disconnect(search.get(), watch);
  EXPECT_EQ(entry_text(search.get()), "dogs");
  settle();
  EXPECT_TRUE(events().empty());

  int at = 4;
  gtk_editable_insert_text(GTK_EDITABLE(search.get()), " and cats", -1, &at);  // the user types
  // The report follows the typing only after the entry's pause, so the loop is pumped until it
  // arrives. One event is expected: the typed result, with no late "dogs" before it.
  ASSERT_TRUE(qor_testing::pump_until([&] { return !events_->empty(); }));
  EXPECT_EQ(events(), (std::vector<TreeEvent>{TreeEvent::TextChanged{"dogs and cats"}}));
}

TEST_F(ControlRenderers, StepperReportsTheUsersValueAsItsShortestText) {
  // The props are value 1, range 0 to 10, step 0.5 and one decimal, as the checks below read them
  // back.
  const GRef<GtkWidget> stepper =
      build("qor.piece.stepper", qor_core::StepperProps{1, 0, 10, 0.5, 1});
  ASSERT_TRUE(GTK_IS_SPIN_BUTTON(stepper.get()));
  GtkSpinButton* spin = GTK_SPIN_BUTTON(stepper.get());
  EXPECT_EQ(gtk_spin_button_get_value(spin), 1);
  EXPECT_EQ(gtk_spin_button_get_digits(spin), 1u);
  // Without wrapping, a step past the maximum stays there instead of starting again at the
  // minimum.
  EXPECT_FALSE(gtk_spin_button_get_wrap(spin));
  double step = 0;
  gtk_spin_button_get_increments(spin, &step, nullptr);
  EXPECT_EQ(step, 0.5);

  update(stepper, "qor.piece.stepper", qor_core::StepperUpdate{6});
  EXPECT_EQ(gtk_spin_button_get_value(spin), 6);
  EXPECT_TRUE(events().empty());

  gtk_spin_button_set_value(spin, 2.5);  // the user sets a value
  gtk_spin_button_set_value(spin, 3);
  // Each report carries the value twice, as text and as a number. The text is the number's
  // shortest form, not what the spin button shows: with one decimal it displays 3.0, but "3" is
  // reported.
  EXPECT_EQ(events(), (std::vector<TreeEvent>{named("2.5", "stepper:value", 2.5),
                                              named("3", "stepper:value", 3)}));
  // The range holds the user: past the maximum stops there.
  events_->clear();
  gtk_spin_button_set_value(spin, 12);
  // 12 is clamped to 10 before the report is made, so the program never hears of a value outside
  // the range it gave.
  EXPECT_EQ(events(), (std::vector<TreeEvent>{named("10", "stepper:value", 10)}));

  // Props the spin button cannot take as they are still give a stepper.
  const GRef<GtkWidget> odd =
      build("qor.piece.stepper", qor_core::StepperProps{5, 10, 0, 0, 4000000000u});
  ASSERT_TRUE(GTK_IS_SPIN_BUTTON(odd.get()));
  // Here the minimum 10 lies above the maximum 0, the step is 0 and 4000000000 decimals are asked
  // for. GTK's own constructor for a range refuses the first two, and its spin button takes at
  // most 20 decimals, where the count is held.
  EXPECT_EQ(gtk_spin_button_get_digits(GTK_SPIN_BUTTON(odd.get())), 20u);
}

TEST_F(ControlRenderers, ADatePickerSelectsOnlyRealDatesAndReportsTheUsersChoice) {
  // 2023-02-29 selects nothing: the calendar keeps today, and the compact button shows the
  // date's own text.
  const GRef<GtkWidget> fresh = GRef<GtkWidget>::retain(gtk_calendar_new());
  // A new calendar selects the current day, which gives the date to compare with.
  qor_core::GOwned<GDateTime> today(gtk_calendar_get_date(GTK_CALENDAR(fresh.get())));
  // 2023 is no leap year, so its February ends on the 28th. The empty second member leaves the
  // style at its default, the compact button.
  const GRef<GtkWidget> impossible =
      build("qor.piece.datepicker", qor_core::DateProps{{2023, 2, 29}, {}});
  ASSERT_TRUE(GTK_IS_MENU_BUTTON(impossible.get()));
  EXPECT_STREQ(gtk_menu_button_get_label(GTK_MENU_BUTTON(impossible.get())), "2023-02-29");
  // The compact picker's widget is the menu button; its calendar is reached through the record
  // kept under that button.
  const auto impossible_record = datetime_registry_tls().dates.lookup(impossible.get());
  ASSERT_TRUE(impossible_record);
  qor_core::GOwned<GDateTime> kept(
      gtk_calendar_get_date(GTK_CALENDAR(impossible_record->calendar.get())));
  EXPECT_EQ(g_date_time_get_day_of_year(kept.get()), g_date_time_get_day_of_year(today.get()));

  // In the inline style the calendar itself is the control, with no button around it.
  const GRef<GtkWidget> inline_picker = build(
      "qor.piece.datepicker", qor_core::DateProps{{2024, 3, 5}, qor_core::DatePickerStyle::Inline});
  ASSERT_TRUE(GTK_IS_CALENDAR(inline_picker.get()));
  GtkCalendar* calendar = GTK_CALENDAR(inline_picker.get());
  // gtk_calendar_get_date returns a new reference, which the owner releases. Months come back as 1
  // to 12.
  const auto ymd = [](GtkCalendar* c) {
    qor_core::GOwned<GDateTime> date(gtk_calendar_get_date(c));
    int y = 0, m = 0, d = 0;
    g_date_time_get_ymd(date.get(), &y, &m, &d);
    return std::vector<int>{y, m, d};
  };
  EXPECT_EQ(ymd(calendar), (std::vector<int>{2024, 3, 5}));
  update(inline_picker, "qor.piece.datepicker", qor_core::DateUpdate{2024, 12, 24});
  EXPECT_EQ(ymd(calendar), (std::vector<int>{2024, 12, 24}));
  update(inline_picker, "qor.piece.datepicker", qor_core::DateUpdate{2024, 2, 30});
  // Even in the leap year 2024 February has 29 days. The selection stays at the last real date and
  // is neither cleared nor moved to a near one.
  EXPECT_EQ(ymd(calendar), (std::vector<int>{2024, 12, 24})) << "an impossible update";
  EXPECT_TRUE(events().empty());

  // The user picks a day.
  qor_core::GOwned<GDateTime> picked(g_date_time_new_local(2024, 7, 9, 0, 0, 0));
  gtk_calendar_select_day(calendar, picked.get());
  // The date is reported as year-month-day with leading zeros, whatever the locale.
  EXPECT_EQ(events(), (std::vector<TreeEvent>{named("2024-07-09", "datepicker:value")}));
}

TEST_F(ControlRenderers, ACompactDatePickersLabelFollowsEverySelection) {
  const GRef<GtkWidget> picker =
      build("qor.piece.datepicker", qor_core::DateProps{{2024, 3, 5}, {}});
  GtkMenuButton* button = GTK_MENU_BUTTON(picker.get());
  const auto record = datetime_registry_tls().dates.lookup(picker.get());
  // An inline picker has no button to label; the record of a compact one must hold it, or the
  // label could not follow the calendar.
  ASSERT_TRUE(record && record->menu_button);
  // The format %x gives the locale's own way of writing a date, so the expected label is made the
  // same way and not spelled out; a fixed text would hold only in some locales.
  const auto label_of = [](int y, int m, int d) {
    qor_core::GOwned<GDateTime> date(g_date_time_new_local(y, m, d, 0, 0, 0));
    qor_core::GOwned<gchar> text(g_date_time_format(date.get(), "%x"));
    return std::string(text.get());
  };
  EXPECT_EQ(gtk_menu_button_get_label(button), label_of(2024, 3, 5));
  update(picker, "qor.piece.datepicker", qor_core::DateUpdate{2025, 1, 2});
  EXPECT_EQ(gtk_menu_button_get_label(button), label_of(2025, 1, 2));
  // An impossible date still gets a label, the date's own text.
  update(picker, "qor.piece.datepicker", qor_core::DateUpdate{2025, 2, 29});
  // GLib makes no date-time for 29 February 2025, so there is nothing to format for the locale and
  // the label falls back to plain year-month-day.
  EXPECT_STREQ(gtk_menu_button_get_label(button), "2025-02-29");
  EXPECT_TRUE(events().empty());
  qor_core::GOwned<GDateTime> picked(g_date_time_new_local(2025, 6, 1, 0, 0, 0));
  gtk_calendar_select_day(GTK_CALENDAR(record->calendar.get()), picked.get());
  // A pick in the calendar moves the label as the program's updates did, but it alone is reported,
  // and once.
  EXPECT_EQ(gtk_menu_button_get_label(button), label_of(2025, 6, 1));
  EXPECT_EQ(events(), (std::vector<TreeEvent>{named("2025-06-01", "datepicker:value")}));
}

TEST_F(ControlRenderers, ATimePickerReportsTheClockTimeItsSpinButtonsShow) {
  struct Case {
    bool show_seconds;
    std::vector<double> user;  // hour, minute[, second] the user sets, in order
    std::string last_report;
  };
  // Seconds appear in the report only when they are shown and not zero: 9, 5, 0 gives "09:05" and
  // 9, 5, 7 gives "09:05:07". In the first case the 45 from the props has no spin button and stays
  // out of the report.
  const Case cases[] = {
      {false, {9, 5}, "09:05"},
      {true, {9, 5, 0}, "09:05"},
      {true, {9, 5, 7}, "09:05:07"},
  };
  for (const Case& c : cases) {
    events_->clear();
    // The picker starts at 12:30:45 and is then moved by the program to 1:2:3. The user's values
    // differ from those in every position, so each setting below is a real change.
    const GRef<GtkWidget> box =
        build("qor.piece.timepicker", qor_core::TimeProps{c.show_seconds, {12, 30, 45}});
    ASSERT_TRUE(GTK_IS_BOX(box.get()));
    EXPECT_TRUE(gtk_widget_has_css_class(box.get(), "linked"));
    std::vector<GtkSpinButton*> spins;
    std::vector<std::string> labels;
    // Children are visited in the order they stand in the box, so spins[0] is the hour, spins[1]
    // the minute and spins[2], where there is one, the second.
    for (GtkWidget* child = gtk_widget_get_first_child(box.get()); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_SPIN_BUTTON(child)) spins.push_back(GTK_SPIN_BUTTON(child));
      if (GTK_IS_LABEL(child)) labels.emplace_back(gtk_label_get_text(GTK_LABEL(child)));
    }
    ASSERT_EQ(spins.size(), c.show_seconds ? 3u : 2u);
    // One colon between each two spin buttons: one label without seconds, two with them.
    EXPECT_EQ(labels, std::vector<std::string>(spins.size() - 1, ":"));
    EXPECT_EQ(gtk_spin_button_get_value(spins[0]), 12);
    EXPECT_EQ(gtk_spin_button_get_value(spins[1]), 30);
    if (c.show_seconds) {
      EXPECT_EQ(gtk_spin_button_get_value(spins[2]), 45);
    }
    // Unlike the stepper, the hour wraps: a step past the last hour goes on at the first.
    EXPECT_TRUE(gtk_spin_button_get_wrap(spins[0]));
    EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(spins[0])), GTK_ORIENTATION_VERTICAL);

    // The update names seconds even when the picker shows none, and has to be accepted all the
    // same.
    update(box, "qor.piece.timepicker", qor_core::TimeUpdate{{1, 2, 3}});
    EXPECT_EQ(gtk_spin_button_get_value(spins[1]), 2);
    EXPECT_TRUE(events().empty()) << "a program update";

    for (std::size_t i = 0; i < c.user.size(); ++i) gtk_spin_button_set_value(spins[i], c.user[i]);
    ASSERT_FALSE(events_->empty());
    // Only the last report counts, since the spin buttons are set one after another and the time
    // passes through half-changed states. In the third case it goes from 01:02:03 to 09:02:03,
    // 09:05:03 and at last 09:05:07.
    EXPECT_EQ(events().back(), named(c.last_report, "timepicker:value"));
  }
}

TEST_F(ControlRenderers, MeasuresKeepTheirFloorsAndTakeAProposedWidthWhereTheyShould) {
  const GRef<GtkWidget> combo = build("qor.piece.combobox", qor_core::ComboProps{});
  const GRef<GtkWidget> search = build("qor.piece.searchfield", qor_core::SearchProps{});
  const GRef<GtkWidget> stepper = build("qor.piece.stepper", qor_core::StepperProps{});
  const GRef<GtkWidget> color = build("qor.piece.colorpicker", qor_core::ColorProps{});
  const GRef<GtkWidget> date = build("qor.piece.datepicker", qor_core::DateProps{});
  const GRef<GtkWidget> time = build("qor.piece.timepicker", qor_core::TimeProps{});
  struct Case {
    const GRef<GtkWidget>* widget;
    std::string_view kind;
    // The floor for the width: the natural size may exceed it with the theme and font, but may not
    // be less.
    double min_width;
    double min_height;
    // True for the controls that stretch to the width they are offered; the others keep their
    // natural width whatever is proposed.
    bool takes_proposal;
  };
  const Case cases[] = {
      {&combo, "qor.piece.combobox", 120, 24, true},
      {&search, "qor.piece.searchfield", 120, 24, true},
      {&stepper, "qor.piece.stepper", 96, 24, false},
      {&color, "qor.piece.colorpicker", 44, 24, false},
      {&date, "qor.piece.datepicker", 60, 22, false},
      {&time, "qor.piece.timepicker", 60, 22, false},
  };
  for (const Case& c : cases) {
    const qor_core::Size natural = measure(*c.widget, c.kind);
    EXPECT_GE(natural.width, c.min_width) << c.kind;
    EXPECT_GE(natural.height, c.min_height) << c.kind;
    // 333 lies well above every floor, so a control that takes the proposal returns exactly that.
    // The height must not depend on it.
    const qor_core::Size proposed = measure(*c.widget, c.kind, 333.0);
    EXPECT_EQ(proposed.width, c.takes_proposal ? 333.0 : natural.width) << c.kind;
    EXPECT_EQ(proposed.height, natural.height) << c.kind;
    if (c.takes_proposal) {
      // A proposal of 5 is below the floor, so the result is the floor itself, 120 for both the
      // combo box and the search field.
      EXPECT_EQ(measure(*c.widget, c.kind, 5.0).width, c.min_width);
    }
  }
}

TEST_F(ControlRenderers, UnmountTakesTheControlOutOfItsRegistry) {
  const GRef<GtkWidget> combo = build("qor.piece.combobox", qor_core::ComboProps{});
  const GRef<GtkWidget> color = build("qor.piece.colorpicker", qor_core::ColorProps{});
  const GRef<GtkWidget> search = build("qor.piece.searchfield", qor_core::SearchProps{});
  const GRef<GtkWidget> stepper = build("qor.piece.stepper", qor_core::StepperProps{});
  const GRef<GtkWidget> date = build("qor.piece.datepicker", qor_core::DateProps{});
  const GRef<GtkWidget> time = build("qor.piece.timepicker", qor_core::TimeProps{});
  // One question per control in the order of the renderer table, so that registered[i] belongs to
  // table[i]. Date and time pickers have separate maps within one shared registry.
  const std::vector<std::function<bool()>> registered = {
      [&] { return combobox_registry().contains(combo.get()); },
      [&] { return colorpicker_registry_tls().contains(color.get()); },
      [&] { return searchfield_registry_tls().contains(search.get()); },
      [&] { return stepper_registry_tls().contains(stepper.get()); },
      [&] { return datetime_registry_tls().dates.contains(date.get()); },
      [&] { return datetime_registry_tls().times.contains(time.get()); },
  };
  // Pointers and not copies: a copied GRef would hold another reference and upset the count
  // checked at the end.
  const std::vector<const GRef<GtkWidget>*> widgets = {&combo,   &color, &search,
                                                       &stepper, &date,  &time};
  const auto table = renderer_registrations();
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_TRUE(registered[i]()) << i;
    table[i]().unmount(backend_, widgets[i]->get());
    // Checked right after each unmount, so a renderer that removed nothing is caught at its own
    // index.
    EXPECT_FALSE(registered[i]()) << i;
  }
  // The record held the widgets; without it only the test holds them.
  for (const GRef<GtkWidget>* widget : widgets) {
    // A count of 2 or more would mean that a record or a signal handler still holds the widget
    // after unmount, which would keep it alive once the tree has let go of it.
    EXPECT_EQ(G_OBJECT(widget->get())->ref_count, 1u);
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::control_renderers_gui_test
