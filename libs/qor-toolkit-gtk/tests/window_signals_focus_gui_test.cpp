// Close requests, activation, window state settles and the main window's Escape, Undo and Redo
// keys, on real windows of a registered application.
#include "input/window_signals.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "backend/backend_state.hpp"
#include "input/signal_events.hpp"
#include "input/window_edges.hpp"
#include "input_test_support.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/test_application.hpp"
#include "shell/shell_records.hpp"

namespace qor_toolkit_gtk::window_signals_focus_gui_test {
namespace {

using qor_core::LifecyclePhase;
using qor_core::TreeEvent;

// Node id that the main window's events and the application's lifecycle phases arrive under. Other
// windows report under the number given at connection or in their record, such as 5 or 8 below.
constexpr std::uint64_t kRoot = qor_core::kWindowRootBits;

// Adds a registered GtkApplication to InputTest. The tests connect the handlers under test to real
// windows, cause a signal or a key press, and compare `events_` with an exact list, so a surplus
// or misplaced event fails as surely as a lacking one.
class WindowSignals : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    app_ = qor_testing::registered_test_application("org.qor.InputTests");
  }
  void TearDown() override { InputTest::TearDown(); }
  GtkWindow* app_window() {
    GtkWidget* window = gtk_application_window_new(app_.get());
    // Each window made here is listed in `windows_`; a test that destroys one itself has to take
    // it out of the list first.
    windows_.push_back(window);
    return GTK_WINDOW(window);
  }
  // Emits the signal by itself and hands back the handlers' answer. TRUE means the window stays;
  // on FALSE gtk_window_close would go on to destroy it, but a bare emission leaves that step out.
  static gboolean request_close(GtkWindow* window) {
    gboolean kept = FALSE;
    g_signal_emit_by_name(window, "close-request", &kept);
    return kept;
  }
  // Moves the X input focus away from every window.
  static void deactivate_all(GtkWidget* any) { qor_testing::clear_x_input_focus(any); }

  qor_core::GRef<GtkApplication> app_;
};

TEST_F(WindowSignals, AHeldApplicationTurnsTheMainWindowsCloseIntoARequest) {
  GtkWindow* main_window = app_window();
  connect_main_window_signals(main_window, app_.get());
  // Recorded after the handlers are connected, so the test passes only if the hold is looked up
  // when the close arrives and not at connection.
  record_application_hold(true);
  EXPECT_TRUE(request_close(main_window));
  EXPECT_EQ(*events_, (Delivered{{kRoot, TreeEvent::CloseRequested{}}}));
  EXPECT_FALSE(gtk_widget_in_destruction(GTK_WIDGET(main_window)));
}

TEST_F(WindowSignals, WithoutAHoldClosingTheMainWindowQuitsAndShutsDown) {
  connect_application_events(G_APPLICATION(app_.get()));
  gboolean kept = FALSE;
  // The window is made inside "activate" because the quit needs a running application. The window
  // also keeps the GtkApplication in use, so the run does not end merely because activation has
  // returned.
  qor_core::connect(app_.get(), "activate", [&](GApplication*) {
    GtkWindow* main_window = app_window();
    connect_main_window_signals(main_window, app_.get());
    kept = request_close(main_window);
  });
  // A run that does not quit would hang; the guard ends it and the test fails below.
  bool guard_fired = false;
  const guint guard = g_timeout_add_seconds(
      10,
      [](gpointer fired) -> gboolean {
        *static_cast<bool*>(fired) = true;
        return G_SOURCE_REMOVE;
      },
      &guard_fired);
  g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
  // A source that has fired and returned G_SOURCE_REMOVE is already gone, and removing its id
  // again would log a critical. One that is still pending must go, as it points at the local
  // `guard_fired`.
  if (!guard_fired) g_source_remove(guard);
  EXPECT_FALSE(guard_fired);
  // Even when it quits, the handler answers TRUE: the close itself does not destroy the window.
  // The list below holds no CloseRequested, unlike the held case.
  EXPECT_TRUE(kept);
  EXPECT_EQ(*events_, (Delivered{{kRoot, TreeEvent::Lifecycle{LifecyclePhase::WillTerminate}}}));
}

TEST_F(WindowSignals, OtherWindowsAskToCloseAndReportActivity) {
  GtkWindow* main_window = app_window();
  connect_main_window_signals(main_window, app_.get());
  GtkWindow* other = app_window();
  connect_window_signals(other, 5, app_.get());

  EXPECT_TRUE(request_close(other));
  EXPECT_EQ(*events_, (Delivered{{5, TreeEvent::CloseRequested{}}}));
  // Emptied so that the counts awaited below, 2 and then 4, cover activity alone.
  events_->clear();

  gtk_window_present(other);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(other)); }));
  ASSERT_TRUE(activate(GTK_WIDGET(other)));
  // One activation makes two events: the window's own ActiveChanged under 5, then the
  // application's phase under the root.
  ASSERT_TRUE(qor_testing::pump_until([&] { return events_->size() >= 2; }));
  EXPECT_EQ(backend_state().active_window.borrow()->lock().get(), other);

  // The main window was never presented, so once this one loses the focus no window of the
  // application is active and the application resigns too.
  deactivate_all(GTK_WIDGET(other));
  ASSERT_TRUE(qor_testing::pump_until([&] { return events_->size() >= 4; }));
  // Leaves time for a late fifth event, which would break the exact comparison.
  pump_a_little();
  EXPECT_EQ(*events_, (Delivered{{5, TreeEvent::ActiveChanged{true}},
                                 {kRoot, TreeEvent::Lifecycle{LifecyclePhase::DidBecomeActive}},
                                 {5, TreeEvent::ActiveChanged{false}},
                                 {kRoot, TreeEvent::Lifecycle{LifecyclePhase::WillResignActive}}}));
}

TEST_F(WindowSignals, TheMainWindowsActivityIsReadAcrossAllWindows) {
  GtkWindow* main_window = app_window();
  connect_main_window_signals(main_window, app_.get());
  gtk_window_present(main_window);
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main_window)); }));
  ASSERT_TRUE(activate(GTK_WIDGET(main_window)));
  ASSERT_TRUE(qor_testing::pump_until([&] { return !events_->empty(); }));
  // Gives a stray ActiveChanged of the main window time to arrive, so that the loop below would
  // catch it.
  pump_a_little();
  // The main window sends no kind 42 of its own: only the application's phases (the test
  // display may take the focus back later on).
  EXPECT_EQ(events_->front(), (std::pair<std::uint64_t, TreeEvent>{
                                  kRoot, TreeEvent::Lifecycle{LifecyclePhase::DidBecomeActive}}));
  for (const auto& [node, event] : *events_) {
    EXPECT_EQ(node, kRoot);
    EXPECT_EQ(event.kind(), qor_core::EventKind::Lifecycle);
  }
}

TEST_F(WindowSignals, AStateChangeIsReportedAtOnceAndAgainWhenSettled) {
  qor_testing::CaptureLog log;
  GtkWindow* window = app_window();
  auto record = std::make_shared<BackendWindowRecord>(BackendWindowRecord{8, 0, true});
  // Ties the widget to node 8, the number both reports carry; it has to be in place before the
  // first report.
  shell_records().windows.insert(GTK_WIDGET(window), record);

  report_and_settle_window_state(window);
  // Checked without running the main loop, so the first report must be made within the call; the
  // second needs the loop and is awaited.
  EXPECT_EQ(*events_, (Delivered{{8, TreeEvent::WindowStateChanged{1}}}));
  ASSERT_TRUE(qor_testing::pump_until([&] { return events_->size() == 2; }));
  EXPECT_EQ(events_->back(),
            (std::pair<std::uint64_t, TreeEvent>{8, TreeEvent::WindowStateChanged{1}}));
  EXPECT_TRUE(log.contains("gtk: window state now 1"));
  EXPECT_TRUE(log.contains("gtk: window state settled at 1"));

  // A window gone before the settle is not reported.
  GtkWindow* brief = app_window();
  shell_records().windows.insert(
      GTK_WIDGET(brief), std::make_shared<BackendWindowRecord>(BackendWindowRecord{9, 0, false}));
  report_and_settle_window_state(brief);
  // `brief` was the last window pushed, so this removes just that entry before the pointer goes
  // stale.
  windows_.pop_back();
  gtk_window_destroy(brief);
  // The condition is never true, so this runs the loop for the full 1300 ms, giving a settle the
  // time to happen.
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(1300));
  // Still the two events of window 8: window 9 added neither an immediate report nor a settled
  // one.
  EXPECT_EQ(events_->size(), 2u);
}

TEST_F(WindowSignals, EscapeDismissesTheTopmostPresentedDialog) {
  GtkWindow* main_window = app_window();
  connect_main_window_keys(main_window);
  GtkEventController* keys = controller_of<KeyController>(GTK_WIDGET(main_window));
  ASSERT_NE(keys, nullptr);
  // In the capture phase the window sees a key before the focused widget does, so a text field
  // cannot use up Escape first.
  EXPECT_EQ(gtk_event_controller_get_propagation_phase(keys), GTK_PHASE_CAPTURE);
  // Emits on the controller directly, so no window needs the display's focus. The result tells
  // whether the key was taken or goes on to other widgets.
  auto press = [&](guint keyval) {
    gboolean handled = FALSE;
    g_signal_emit_by_name(keys, "key-pressed", keyval, 0u, GdkModifierType(0), &handled);
    return handled != FALSE;
  };

  EXPECT_FALSE(press(GDK_KEY_Escape));  // nothing presented
  GtkWidget* first = keep(gtk_label_new("first"));
  // Held by this reference instead of `keep`, so that the reset below can end the label's life
  // while it is still registered.
  auto second = qor_core::GRef<GtkWidget>::retain(gtk_label_new("second"));
  register_presented_dialog(first, 11);
  register_presented_dialog(second.get(), 12);
  EXPECT_FALSE(press(GDK_KEY_Return));
  EXPECT_TRUE(press(GDK_KEY_Escape));
  second.reset();  // gone without being dropped: the next one down answers
  EXPECT_TRUE(press(GDK_KEY_Escape));
  drop_presented_dialog(first);
  EXPECT_FALSE(press(GDK_KEY_Escape));

  // Last registered, first answered: 12, then 11. The presses that returned false left no event.
  EXPECT_EQ(*events_,
            (Delivered{{12, TreeEvent::NavigationBack{}}, {11, TreeEvent::NavigationBack{}}}));
}

// Presses keys on the window holding the X input focus, as a keyboard does ("ctrl+z").
bool press_keys(const std::string& keys) {
  // The zero status says only that xdotool sent the keys. The window handles them later in its
  // main loop, so callers pump for the event.
  return std::system(("xdotool key --clearmodifiers " + keys).c_str()) == 0;
}

// A window without an Edit menu: with a history installed, Primary+Z and Primary+Shift+Z pressed
// on the keyboard, while a text field has the focus, run its Undo and Redo commands; without
// one, and for other modifiers, the keys go on to the focused widget.
TEST_F(WindowSignals, TheUndoKeysReachTheHistoryWithoutAnEditMenu) {
  GtkWindow* main_window = app_window();
  GtkWidget* text = gtk_text_new();
  gtk_window_set_child(main_window, text);
  // Only the keys are connected, not the window's other signals, so activating the window below
  // adds no lifecycle event to the counts.
  connect_main_window_keys(main_window);
  GtkEventController* keys = controller_of<KeyController>(GTK_WIDGET(main_window));
  ASSERT_NE(keys, nullptr);
  auto taken = [&](guint keyval, GdkModifierType modifiers) {
    gboolean handled = FALSE;
    g_signal_emit_by_name(keys, "key-pressed", keyval, 0u, modifiers, &handled);
    return handled != FALSE;
  };
  EXPECT_FALSE(taken(GDK_KEY_z, GDK_CONTROL_MASK)) << "no history: the text field's own undo";

  int steps = 0;
  qor_core::set_undo_redo_handler(qor::share_fn<void(bool)>([&steps](bool) { ++steps; }));
  // With a history installed, a plain z, Ctrl+Alt+Z and Ctrl+Y are still left to the text field.
  EXPECT_FALSE(taken(GDK_KEY_z, GdkModifierType(0)));
  EXPECT_FALSE(taken(GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK)));
  EXPECT_FALSE(taken(GDK_KEY_y, GDK_CONTROL_MASK));

  // xdotool's keys go to whichever window holds the X focus, so the window must be mapped and
  // active, and the field focused, before any are sent.
  gtk_window_present(main_window);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(text) != FALSE; }));
  ASSERT_TRUE(activate(GTK_WIDGET(main_window)));
  ASSERT_TRUE(gtk_widget_grab_focus(text));
  const qor_core::CommandId undo = qor_core::undo_redo_command_id(false);
  const qor_core::CommandId redo = qor_core::undo_redo_command_id(true);
  ASSERT_TRUE(press_keys("ctrl+z"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return events_->size() == 1; }));
  ASSERT_TRUE(press_keys("ctrl+shift+z"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return events_->size() == 2; }));
  EXPECT_EQ(*events_, (Delivered{{kRoot, TreeEvent::MenuActivated{undo}},
                                 {kRoot, TreeEvent::MenuActivated{redo}}}));
  EXPECT_EQ(steps, 0) << "the keys send the commands; their handlers run them";
  // The handler refers to the local `steps`, so it must not stay installed after this test
  // returns.
  qor_core::set_undo_redo_handler({});
}

TEST_F(WindowSignals, TheResizeBorderFollowsTheRealWindow) {
  GtkWidget* window = show_in_window(gtk_fixed_new(), 400, 300);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_width(window) > 0; }));
  const WindowFrame frame = window_frame_of(GTK_WINDOW(window));
  // The points below rely on this width: x = 397 lies 3 pixels from the right edge and y = 3 as
  // near the top, which makes the north-east corner, while (200, 150) is the middle.
  ASSERT_EQ(frame.width, 400);
  EXPECT_EQ(press_edge(frame, 397, 3), GDK_SURFACE_EDGE_NORTH_EAST);
  EXPECT_EQ(press_edge(frame, 200, 150), std::nullopt);

  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  // The frame is read again because `frame` was taken while the window could still be resized.
  EXPECT_EQ(press_edge(window_frame_of(GTK_WINDOW(window)), 397, 3), std::nullopt);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);

  connect_window_edges(GTK_WINDOW(window));
  GtkEventController* motion = controller_of<MotionController>(window);
  ASSERT_NE(motion, nullptr);
  g_signal_emit_by_name(motion, "motion", 397.0, 3.0);
  GdkCursor* cursor = gtk_widget_get_cursor(window);
  ASSERT_NE(cursor, nullptr);
  EXPECT_STREQ(gdk_cursor_get_name(cursor), "ne-resize");
  g_signal_emit_by_name(motion, "motion", 200.0, 150.0);
  // Back inside, the border's cursor is taken off and not replaced, so the widget has none of its
  // own.
  EXPECT_EQ(gtk_widget_get_cursor(window), nullptr);

  // A cursor someone else set stays when the pointer is inside.
  gtk_widget_set_cursor_from_name(window, "text");
  g_signal_emit_by_name(motion, "motion", 200.0, 150.0);
  ASSERT_NE(gtk_widget_get_cursor(window), nullptr);
  EXPECT_STREQ(gdk_cursor_get_name(gtk_widget_get_cursor(window)), "text");
}

}  // namespace
}  // namespace qor_toolkit_gtk::window_signals_focus_gui_test
