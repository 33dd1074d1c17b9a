// GTK signals as tree events: the controls' rows on real widgets, the pure parts of the tables,
// panic containment and window state reports.
#include "delivered_events.hpp"
#include "input/signal_events.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "shell/shell_records.hpp"

namespace qor_toolkit_gtk::signal_events_gui_test {
namespace {

using qor_core::GRef;
using qor_core::TreeEvent;

// Drives real GTK widgets and compares the tree events that come out with exact expected lists.
// The fixture routes delivery into `events_` before each test body, so a control wired with a node
// number must produce a pair of that number and its event. The table tests need no widget: they
// call the pure functions that turn scroll deltas, keys, page names and row texts into values,
// with the rejected inputs beside the accepted ones. The window test works on a record in the
// shared shell table instead of a connected signal.
class SignalEvents : public testing::Test {
 protected:
  void SetUp() override { deliver_events_into(events_); }
  template <class W>
  W* keep(GtkWidget* widget) {
    // The reference held in `kept_` keeps the raw pointer handed back valid until the fixture is
    // destroyed. `W` is not checked against the widget, so the caller must name its real type.
    kept_.push_back(GRef<GObject>::retain(G_OBJECT(widget)));
    return reinterpret_cast<W*>(widget);
  }

  std::shared_ptr<Delivered> events_ = std::make_shared<Delivered>();
  std::vector<GRef<GObject>> kept_;
};

TEST_F(SignalEvents, ControlsReportTheirValues) {
  auto* button = keep<GtkButton>(gtk_button_new());
  connect_button_events(button, 1);
  g_signal_emit_by_name(button, "clicked");

  auto* entry = keep<GtkEntry>(gtk_entry_new());
  connect_entry_events(entry, 2);
  // Setting the text from code raises the same change signal as typing, so no key events are
  // needed.
  gtk_editable_set_text(GTK_EDITABLE(entry), "hi");
  g_signal_emit_by_name(entry, "activate");

  auto* toggle = keep<GtkSwitch>(gtk_switch_new());
  connect_switch_events(toggle, 3);
  gtk_switch_set_active(toggle, TRUE);

  auto* scale = keep<GtkScale>(gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 10, 1));
  connect_scale_events(scale, 4);
  // 2.5 lies between the steps of 1 and must arrive unrounded.
  gtk_range_set_value(GTK_RANGE(scale), 2.5);

  auto* paned = keep<GtkPaned>(gtk_paned_new(GTK_ORIENTATION_HORIZONTAL));
  connect_paned_events(paned, 5);
  gtk_paned_set_position(paned, 120);

  // The whole list is compared, so an extra event, a missing one or another order fails as well as
  // a wrong value.
  EXPECT_EQ(*events_, (Delivered{{1, TreeEvent::Clicked{}},
                                 {2, TreeEvent::TextChanged{"hi"}},
                                 {2, TreeEvent::Submitted{}},
                                 {3, TreeEvent::Toggled{true}},
                                 {4, TreeEvent::ValueChanged{2.5}},
                                 {5, TreeEvent::ValueChanged{120}}}));
}

TEST_F(SignalEvents, APanickingSinkIsContainedAtTheHandler) {
  qor_testing::CaptureLog log;
  // The backend object is a temporary that is gone before the click, so the sink has to be kept
  // somewhere that outlives it. The panic must end inside the signal handler, because GLib's C
  // emission code lies between it and the test.
  GtkBackend().set_event_sink(qor::share_fn<void(std::uint64_t, TreeEvent)>(
      [](std::uint64_t, TreeEvent) { qor::panic("handler failed"); }));
  auto* button = keep<GtkButton>(gtk_button_new());
  connect_button_events(button, 1);
  g_signal_emit_by_name(button, "clicked");
  EXPECT_TRUE(log.contains("panic contained at an FFI boundary: handler failed"));
}

TEST(SignalTables, ScrollStepsAreReversedAndWheelNotchesScaled) {
  // Both axes are negated. A wheel notch counts as 40, so a delta of 1 gives -40, while surface
  // units pass unscaled and 3 gives -3. The negative zeros come from negating a zero delta and
  // compare equal to 0.0.
  EXPECT_EQ(scroll_step(0, 1, GDK_SCROLL_UNIT_WHEEL), (TreeEvent::Panned{-0.0, -40, 0, 0, 1}));
  EXPECT_EQ(scroll_step(3, 0, GDK_SCROLL_UNIT_SURFACE), (TreeEvent::Panned{-3, -0.0, 0, 0, 1}));
}

TEST(SignalTables, SubmitKeys) {
  const auto none = static_cast<GdkModifierType>(0);
  EXPECT_TRUE(is_submit_key(GDK_KEY_Return, none));
  // Control does not stop the keypad's Enter from submitting; Shift with Return does stop it.
  EXPECT_TRUE(is_submit_key(GDK_KEY_KP_Enter, GDK_CONTROL_MASK));
  EXPECT_FALSE(is_submit_key(GDK_KEY_Return, GDK_SHIFT_MASK));
  EXPECT_FALSE(is_submit_key(GDK_KEY_a, none));
  EXPECT_FALSE(is_submit_key(GDK_KEY_Tab, none));
}

TEST(SignalTables, PageChildNames) {
  // Names count from one and indexes from zero, so "p3" gives 3 - 1 = 2.
  EXPECT_EQ(page_index_of_child_name("p3"), 2u);
  EXPECT_EQ(page_index_of_child_name("p+1"), 0u);
  // "p0" has no index below it, and the long number is 2^64, one more than 64 bits hold. Each bad
  // name must give no index rather than a wrapped or partly parsed one.
  for (const char* name : {"p0", "q1", "p", "p1x", "p-1", "p18446744073709551616", ""}) {
    EXPECT_EQ(page_index_of_child_name(name), std::nullopt) << name;
  }
}

TEST(SignalTables, TreeRowKeys) {
  // Unlike page names, the number is the key itself, with nothing subtracted. The largest 64-bit
  // value is still a key, and the next one is refused instead of wrapping to 0.
  EXPECT_EQ(tree_row_key("42"), 42u);
  EXPECT_EQ(tree_row_key("+7"), 7u);
  EXPECT_EQ(tree_row_key("18446744073709551615"), 18446744073709551615u);
  for (const char* text : {"", "+", "-1", "4x", "18446744073709551616"}) {
    EXPECT_EQ(tree_row_key(text), std::nullopt) << text;
  }
}

TEST_F(SignalEvents, WindowStateReportsChangesAndForcedSettles) {
  qor_testing::CaptureLog log;
  GtkWidget* window = gtk_window_new();
  auto record = std::make_shared<BackendWindowRecord>(BackendWindowRecord{8, 0, false});
  shell_records().windows.insert(window, record);

  // The state is still 0 and nothing forces a report, so this call adds neither an event nor a log
  // line.
  report_window_state(GTK_WINDOW(window), false);
  // The second argument forces a report: the unchanged 0 is sent and logged as settled.
  report_window_state(GTK_WINDOW(window), true);
  // With the latch set the window counts as state 1, which differs from the recorded 0 and is
  // reported without force.
  record->minimize_latch = true;
  report_window_state(GTK_WINDOW(window), false);

  EXPECT_EQ(*events_, (Delivered{{8, TreeEvent::WindowStateChanged{0}},
                                 {8, TreeEvent::WindowStateChanged{1}}}));
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"DEBUG qor_toolkit_gtk: gtk: window state settled at 0",
                                      "DEBUG qor_toolkit_gtk: gtk: window state now 1"}));
  EXPECT_EQ(record->state, 1);

  GtkWidget* unknown = gtk_window_new();
  // This window has no record, so there is no node to report to and even a forced report is
  // dropped.
  report_window_state(GTK_WINDOW(unknown), true);
  EXPECT_EQ(events_->size(), 2u);
  gtk_window_destroy(GTK_WINDOW(unknown));
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace qor_toolkit_gtk::signal_events_gui_test
