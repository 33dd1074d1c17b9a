// Focus, keys, gestures, scroll reveal and pull-to-refresh on real widgets, through the backend.
#include <gtest/gtest.h>

#include "input/focus.hpp"
#include "input/gestures.hpp"
#include "input/input_records.hpp"
#include "input/signal_events.hpp"
#include "input_test_support.hpp"  // after gtest: Xlib defines None
#include "qor_contract/key_input.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_toolkit_gtk::input_controllers_focus_gui_test {
namespace {

using qor_core::GestureKind;
using qor_core::TreeEvent;

// Emits "key-pressed" with its arguments as values, as GTK's own dispatch does.
bool emit_key(GtkEventController* keys, guint keyval, GdkModifierType state) {
  // g_signal_emitv reads the emitting instance from the first element and the signal's own
  // parameters after it, so the order is controller, keyval, keycode, state. Each value must be
  // initialised with its type before it is set.
  GValue args[4] = {G_VALUE_INIT, G_VALUE_INIT, G_VALUE_INIT, G_VALUE_INIT};
  g_value_init(&args[0], G_OBJECT_TYPE(keys));
  g_value_set_object(&args[0], keys);
  g_value_init(&args[1], G_TYPE_UINT);
  g_value_set_uint(&args[1], keyval);
  g_value_init(&args[2], G_TYPE_UINT);
  // The hardware keycode is fixed at 0, so these tests reach the handlers through keyval and
  // modifiers only.
  g_value_set_uint(&args[2], 0);
  g_value_init(&args[3], GDK_TYPE_MODIFIER_TYPE);
  g_value_set_flags(&args[3], state);
  GValue handled = G_VALUE_INIT;
  // The return value must already be initialised as a boolean before the emission, and starting it
  // also sets it to FALSE.
  g_value_init(&handled, G_TYPE_BOOLEAN);
  g_signal_emitv(args, g_signal_lookup("key-pressed", GTK_TYPE_EVENT_CONTROLLER_KEY), 0, &handled);
  // Unsetting the first value drops the reference it took on the controller. The boolean result
  // owns nothing, so it can be read afterwards without cleanup.
  for (GValue& arg : args) g_value_unset(&arg);
  return g_value_get_boolean(&handled) != FALSE;
}

// The signal returns a boolean, so the variable arguments end with the address that receives it.
// TRUE means a handler consumed the scroll.
gboolean emit_scroll(GtkEventController* scroll, double dx, double dy) {
  gboolean handled = FALSE;
  g_signal_emit_by_name(scroll, "scroll", dx, dy, &handled);
  return handled;
}

using ControllersFocus = InputTest;

// Making a widget focusable must be repeatable: the second identical call may not add a second key
// controller or click gesture, or one key press would be handled twice.
TEST_F(ControllersFocus, FocusableWidgetsAreEquippedOnce) {
  GtkWidget* label = keep(gtk_label_new("x"));
  backend_.set_focusable(G_OBJECT(label), 4, true);
  backend_.set_focusable(G_OBJECT(label), 4, true);
  EXPECT_TRUE(gtk_widget_get_focusable(label));
  EXPECT_EQ(count_controllers<KeyController>(label), 1);
  EXPECT_EQ(count_controllers<ClickGesture>(label), 1);

  backend_.set_focusable(G_OBJECT(label), 4, false);  // flags off, controllers stay
  EXPECT_FALSE(gtk_widget_get_focusable(label));
  EXPECT_EQ(count_controllers<KeyController>(label), 1);

  // A drawing area takes the other path: it becomes focusable, but gets no key controller and no
  // entry in focus_wired.
  GtkWidget* canvas = keep(gtk_drawing_area_new());
  backend_.set_focusable(G_OBJECT(canvas), 5, true);
  EXPECT_TRUE(gtk_widget_get_focusable(canvas));
  EXPECT_EQ(count_controllers<KeyController>(canvas), 0);
  EXPECT_FALSE(input_records().focus_wired.contains(canvas));
}

// A key is reported and consumed only when the widget has focus, its node is registered for key
// input and the key has a name. The test removes each condition in turn and expects FALSE, which
// lets the key travel on.
TEST_F(ControllersFocus, FocusedKeyInputNodesReportNamedKeys) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* node_view = gtk_fixed_new();  // a container node's widget
  GtkWidget* other = gtk_fixed_new();
  gtk_box_append(GTK_BOX(box), node_view);
  gtk_box_append(GTK_BOX(box), other);
  backend_.set_focusable(G_OBJECT(node_view), 7, true);
  backend_.set_focusable(G_OBJECT(other), 8, true);
  // gtk_widget_has_focus is true only inside an active window, so without activation the waits for
  // focus below could not succeed.
  ASSERT_TRUE(activate(show_in_window(box)));
  GtkEventController* keys = controller_of<KeyController>(node_view);
  ASSERT_NE(keys, nullptr);
  // Registration goes by node id rather than by widget, so 7 must match the id given to
  // set_focusable.
  qor_contract::set_key_input_node(qor_core::NodeId::from_bits(7), true);

  // Without focus the key goes on.
  backend_.set_focus(G_OBJECT(other), 8, true);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_has_focus(other) != FALSE; }));
  EXPECT_FALSE(emit_key(keys, GDK_KEY_Left, GdkModifierType(0)));

  backend_.set_focus(G_OBJECT(node_view), 7, true);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_has_focus(node_view) != FALSE; }));
  // The focus changes so far have been recorded too; clearing them leaves just the key events for
  // the final comparison.
  events_->clear();
  // All three modifiers together are reported as 7, and Shift alone as 1, as the expected events
  // show.
  const auto all = GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK);
  EXPECT_TRUE(emit_key(keys, GDK_KEY_Left, all));
  EXPECT_TRUE(emit_key(keys, GDK_KEY_Down, GDK_SHIFT_MASK));
  EXPECT_FALSE(emit_key(keys, GDK_KEY_a, GdkModifierType(0)));  // no name

  // The widget keeps its focus here, so the FALSE that follows comes from the registration alone.
  qor_contract::set_key_input_node(qor_core::NodeId::from_bits(7), false);
  EXPECT_FALSE(emit_key(keys, GDK_KEY_Left, GdkModifierType(0)));  // not listening

  EXPECT_EQ(*events_, (Delivered{{7, TreeEvent::KeyPressed{"ArrowLeft", 7}},
                                 {7, TreeEvent::KeyPressed{"ArrowDown", 1}}}));
}

// Follows focus from one widget to another that is still hidden at the time of the request, then
// checks both the focus and the order of the reports.
TEST_F(ControllersFocus, FocusMovesAndIsReported) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* first = gtk_fixed_new();
  GtkWidget* later = gtk_fixed_new();
  gtk_box_append(GTK_BOX(box), first);
  gtk_box_append(GTK_BOX(box), later);
  gtk_widget_set_visible(later, FALSE);
  backend_.set_focusable(G_OBJECT(first), 1, true);
  backend_.set_focusable(G_OBJECT(later), 2, true);
  ASSERT_TRUE(activate(show_in_window(box)));

  backend_.set_focus(G_OBJECT(first), 1, true);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_has_focus(first) != FALSE; }));

  // Not mapped yet: the focus follows once it is shown.
  backend_.set_focus(G_OBJECT(later), 2, true);
  // Checked without pumping: the pending request for the hidden widget must not take focus from
  // the current one.
  EXPECT_TRUE(gtk_widget_has_focus(first));
  gtk_widget_set_visible(later, TRUE);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_has_focus(later) != FALSE; }));

  // Giving up focus from a widget without it changes nothing; from the focused one clears it.
  backend_.set_focus(G_OBJECT(first), 1, false);
  EXPECT_TRUE(gtk_widget_has_focus(later));
  backend_.set_focus(G_OBJECT(later), 2, false);
  EXPECT_FALSE(gtk_widget_has_focus(later));

  // The loss on the first widget is reported before the gain on the second. Asking the unfocused
  // first widget to give up focus adds no entry, so four events remain.
  const Delivered expected{{1, TreeEvent::FocusChanged{true}},
                           {1, TreeEvent::FocusChanged{false}},
                           {2, TreeEvent::FocusChanged{true}},
                           {2, TreeEvent::FocusChanged{false}}};
  EXPECT_EQ(*events_, expected);
}

// The handler is connected directly and needs no window or focus, so the view is never shown.
TEST_F(ControllersFocus, TextAreasSubmitOnEnterWithoutShift) {
  GtkWidget* view = keep(gtk_text_view_new());
  GtkEventController* keys = connect_text_area_submit(view, 3);
  EXPECT_TRUE(emit_key(keys, GDK_KEY_Return, GdkModifierType(0)));
  // Only Shift holds back submitting; Control with keypad Enter still submits.
  EXPECT_TRUE(emit_key(keys, GDK_KEY_KP_Enter, GDK_CONTROL_MASK));
  // Shift+Enter goes on to the text view, which breaks the line.
  EXPECT_FALSE(emit_key(keys, GDK_KEY_Return, GDK_SHIFT_MASK));
  EXPECT_FALSE(emit_key(keys, GDK_KEY_KP_Enter, GDK_SHIFT_MASK));
  EXPECT_FALSE(emit_key(keys, GDK_KEY_Tab, GdkModifierType(0)));
  EXPECT_EQ(*events_, (Delivered{{3, TreeEvent::Submitted{}}, {3, TreeEvent::Submitted{}}}));
}

using ControllersGestures = InputTest;

// Tap comes back after LongPress, so the check also covers a repeat with another kind in between,
// not just back-to-back calls as with Drag and Pan.
TEST_F(ControllersGestures, EachFamilyIsInstalledOncePerWidget) {
  GtkWidget* widget = keep(gtk_label_new("x"));
  for (GestureKind kind : {GestureKind::Tap, GestureKind::LongPress, GestureKind::Tap,
                           GestureKind::Drag, GestureKind::Drag, GestureKind::Hover,
                           GestureKind::Pinch, GestureKind::Pan, GestureKind::Pan}) {
    backend_.enable_gestures(G_OBJECT(widget), 3, kind);
  }
  EXPECT_EQ(count_controllers<ClickGesture>(widget), 1);
  EXPECT_EQ(count_controllers<DragGesture>(widget), 1);
  EXPECT_EQ(count_controllers<MotionController>(widget), 1);
  EXPECT_EQ(count_controllers<ZoomGesture>(widget), 1);
  EXPECT_EQ(count_controllers<ScrollController>(widget), 1);
}

TEST_F(ControllersGestures, GesturesReportTheirEvents) {
  GtkWidget* area = keep(gtk_drawing_area_new());
  for (GestureKind kind : {GestureKind::Tap, GestureKind::Drag, GestureKind::Hover}) {
    backend_.enable_gestures(G_OBJECT(area), 6, kind);
  }
  // The arguments are the press count and the position; only the position 3, 4 reaches the event.
  g_signal_emit_by_name(controller_of<ClickGesture>(area), "released", 1, 3.0, 4.0);
  GtkEventController* drag = controller_of<DragGesture>(area);
  // Begin carries the start point, while update and end carry offsets from it. The event adds
  // them: 10 + 2 and 20 - 1 give 12, 19, and the end gives 15, 25. The last field runs 0, 1, 2 for
  // begin, update and end.
  g_signal_emit_by_name(drag, "drag-begin", 10.0, 20.0);
  g_signal_emit_by_name(drag, "drag-update", 2.0, -1.0);
  g_signal_emit_by_name(drag, "drag-end", 5.0, 5.0);
  GtkEventController* motion = controller_of<MotionController>(area);
  g_signal_emit_by_name(motion, "enter", 1.0, 1.0);
  g_signal_emit_by_name(motion, "motion", 2.0, 3.0);
  // Leave has no coordinates, so the event repeats the last motion position, 2, 3.
  g_signal_emit_by_name(motion, "leave");
  EXPECT_EQ(*events_, (Delivered{{6, TreeEvent::Tapped{3, 4}},
                                 {6, TreeEvent::Dragged{10, 20, 0, 0, 0}},
                                 {6, TreeEvent::Dragged{12, 19, 2, -1, 1}},
                                 {6, TreeEvent::Dragged{15, 25, 5, 5, 2}},
                                 {6, TreeEvent::Hovered{1, 1, 0}},
                                 {6, TreeEvent::Hovered{2, 3, 1}},
                                 {6, TreeEvent::Hovered{2, 3, 2}}}));
}

TEST_F(ControllersGestures, CanvasScrollingIsReportedAndRowScrollingLeftToTheList) {
  GtkWidget* canvas = keep(gtk_drawing_area_new());
  GtkWidget* row = keep(gtk_label_new("row"));
  backend_.enable_gestures(G_OBJECT(canvas), 1, GestureKind::Pan);
  backend_.enable_gestures(G_OBJECT(row), 2, GestureKind::Pan);
  GtkEventController* on_canvas = controller_of<ScrollController>(canvas);
  GtkEventController* on_row = controller_of<ScrollController>(row);
  // Capture handlers on a row run before bubble handlers on its ancestors, so the row can claim a
  // sideways scroll before an enclosing list acts on it. What it declines carries on to that list.
  EXPECT_EQ(gtk_event_controller_get_propagation_phase(on_canvas), GTK_PHASE_BUBBLE);
  EXPECT_EQ(gtk_event_controller_get_propagation_phase(on_row), GTK_PHASE_CAPTURE);

  // One wheel notch down (no event: the controller's unit is the wheel).
  EXPECT_TRUE(emit_scroll(on_canvas, 0, 1));
  EXPECT_FALSE(emit_scroll(on_row, 0, 1));
  // A tie counts as vertical: the horizontal part must be strictly larger for the row to take the
  // scroll.
  EXPECT_FALSE(emit_scroll(on_row, 2, -2));  // as much vertical as horizontal
  // Here 1 exceeds 0.5, so the row consumes it. Each wheel unit becomes 40 with the sign reversed,
  // giving -40 and -20.
  EXPECT_TRUE(emit_scroll(on_row, 1, 0.5));
  g_signal_emit_by_name(on_row, "scroll-begin");
  g_signal_emit_by_name(on_row, "scroll-end");
  // Negating a zero dx yields -0.0, which compares equal to 0. Begin and end are reported for the
  // row with zero distances and a last field of 0 and 2, while scrolls carry 1.
  EXPECT_EQ(*events_, (Delivered{{1, TreeEvent::Panned{-0.0, -40, 0, 0, 1}},
                                 {2, TreeEvent::Panned{-40, -20, 0, 0, 1}},
                                 {2, TreeEvent::Panned{0, 0, 0, 0, 0}},
                                 {2, TreeEvent::Panned{0, 0, 0, 0, 2}}}));
}

TEST_F(ControllersGestures, UnmountForgetsFocusAndGestureRecords) {
  GtkWidget* widget = gtk_label_new("x");
  qor_core::GRef<GObject> held = qor_core::GRef<GObject>::retain(G_OBJECT(widget));
  backend_.set_focusable(G_OBJECT(widget), 1, true);
  backend_.enable_gestures(G_OBJECT(widget), 1, GestureKind::Drag);
  ASSERT_TRUE(input_records().focus_wired.contains(widget));
  ASSERT_TRUE(input_records().gesture_marks.contains(widget));

  backend_.unmount_node(held);  // the test still holds the widget
  // The records are keyed by widget address, so an entry left behind could match a later widget
  // allocated at the same place. Since the widget is still alive, unmounting itself must have
  // removed them.
  EXPECT_FALSE(input_records().focus_wired.contains(widget));
  EXPECT_FALSE(input_records().gesture_marks.contains(widget));
}

using ControllersScrolling = InputTest;

TEST_F(ControllersScrolling, RevealBringsTheRectangleIntoView) {
  GtkWidget* scrolled = gtk_scrolled_window_new();
  GtkWidget* content = gtk_fixed_new();
  // The content must be larger than the 200 by 100 window, otherwise there is no range to scroll.
  gtk_widget_set_size_request(content, 1000, 1000);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), content);
  show_in_window(scrolled, 200, 100);
  GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
  // The adjustment gets its range during layout; before that, a new value would be clamped to the
  // old range.
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_adjustment_get_upper(vertical) >= 1000; }));
  const double page = gtk_adjustment_get_page_size(vertical);

  // The rectangle spans 500 to 520, so the smallest move that shows it puts 520 at the bottom of
  // the page. The page size is read from the adjustment because layout decides it.
  backend_.scroll_to(G_OBJECT(scrolled), 0, 500, 10, 20, false);  // below: bottom edge shows
  EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(vertical), 520 - page);
  // Showing the bottom edge at 700 would push the top at 100 out of view, so the value becomes
  // 100.
  backend_.scroll_to(G_OBJECT(scrolled), 0, 100, 10, 600, false);  // taller: top edge wins
  EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(vertical), 100);
  backend_.scroll_to(G_OBJECT(scrolled), 0, 110, 10, 5, false);  // already visible
  EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(vertical), 100);

  GtkWidget* label = keep(gtk_label_new("not scrollable"));
  backend_.scroll_to(G_OBJECT(label), 0, 500, 10, 10, false);  // ignored
}

TEST_F(ControllersScrolling, OnlyATopOvershootStartsPullToRefresh) {
  GtkWidget* scrolled = keep(gtk_scrolled_window_new());
  backend_.on_edge_overshot(G_OBJECT(scrolled), 9);
  g_signal_emit_by_name(scrolled, "edge-overshot", GTK_POS_BOTTOM);
  g_signal_emit_by_name(scrolled, "edge-overshot", GTK_POS_LEFT);
  // Reports arrive through the main loop, so without pumping the empty check would pass even if
  // one had been posted.
  pump_a_little();
  EXPECT_TRUE(events_->empty());

  g_signal_emit_by_name(scrolled, "edge-overshot", GTK_POS_TOP);
  EXPECT_TRUE(events_->empty());  // posted, not sent from inside the signal
  ASSERT_TRUE(qor_testing::pump_until([&] { return !events_->empty(); }));
  EXPECT_EQ(*events_, (Delivered{{9, TreeEvent::Named{"", "pullrefresh:begin", 0}}}));
}

}  // namespace
}  // namespace qor_toolkit_gtk::input_controllers_focus_gui_test
