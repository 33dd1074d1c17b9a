// A plain GTK drag on X11, held with the X server's own pointer (xdotool): Escape does not cancel
// it, the other keys reach no window, and a press of another button drops it (DragCancelKeys).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "gtk_behaviour_fixture.hpp"  // after gtest: Xlib defines None
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk::gtk_behaviour_drag_focus_gui_test {
namespace {

using namespace std::chrono_literals;

// What became of the drag from the upper label onto the lower one.
struct Outcome {
  // Set by the source's "drag-begin"; `drag_then` waits for it before it runs `act`.
  bool begun = false;
  // Set by "drag-end", which GTK emits for a cancelled drag as well, so it says nothing of a drop.
  bool ended = false;
  // Counted rather than flagged: 0 tells a cancelled drag from a dropped one, and a second drop
  // would show as 2.
  int drops = 0;
};

class GtkBehaviourDrag : public PlainGtkTest {
 protected:
  void TearDown() override {
    (void)std::system("xdotool mouseup 1");  // a drag a failed case left held lets go
    // The base class destroys the windows, so the button is released before the drag's own window
    // goes.
    PlainGtkTest::TearDown();
  }

  // Drags the upper of two labels onto the lower and holds it there, does `act`, then lets go.
  std::shared_ptr<Outcome> drag_then(const std::function<bool(GtkWidget*)>& act) {
    // Each handler holds a copy, since the window and its controllers live on until TearDown,
    // after the test has let go of its own.
    auto outcome = std::make_shared<Outcome>();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* from = gtk_label_new("From");
    GtkWidget* to = gtk_label_new("To");
    for (GtkWidget* label : {from, to}) {
      gtk_widget_set_size_request(label, 300, 120);
      gtk_box_append(GTK_BOX(box), label);
    }
    GtkDragSource* source = gtk_drag_source_new();
    // The source takes its own reference, and the adopted one ends with this statement. The
    // content type has to match the drop target's, or no drop is offered.
    gtk_drag_source_set_content(source, qor_core::GRef<GdkContentProvider>::adopt(
                                            gdk_content_provider_new_typed(G_TYPE_STRING, "row"))
                                            .get());
    qor_core::connect(source, "drag-begin",
                      [outcome](GtkDragSource*, GdkDrag*) { outcome->begun = true; });
    qor_core::connect(source, "drag-end",
                      [outcome](GtkDragSource*, GdkDrag*, gboolean) { outcome->ended = true; });
    // The widget takes ownership of the controller, so nothing here releases it.
    gtk_widget_add_controller(from, GTK_EVENT_CONTROLLER(source));
    GtkDropTarget* target = gtk_drop_target_new(G_TYPE_STRING, GDK_ACTION_COPY);
    qor_core::connect(target, "drop", gboolean{FALSE},
                      [outcome](GtkDropTarget*, const GValue*, double, double) -> gboolean {
                        ++outcome->drops;
                        return TRUE;
                      });
    gtk_widget_add_controller(to, GTK_EVENT_CONTROLLER(target));
    GtkWidget* window = show_in_window(box, 300, 240);
    EXPECT_TRUE(activate(window));
    const std::optional<qor_testing::XPoint> start = qor_testing::x_point_of(from);
    const std::optional<qor_testing::XPoint> end = qor_testing::x_point_of(to);
    EXPECT_TRUE(start && end);
    // EXPECT_TRUE lets the function run on, so this return is what keeps the empty points from
    // being read below.
    if (!start || !end) return outcome;
    // One xdotool run presses the button and never releases it, so the X server holds it down
    // after the run ends.
    std::string hold = qor_testing::pointer_moved_to(*start) + " sleep 0.1 mousedown 1 sleep 0.1";
    // GTK begins a drag only once the pointer has moved some way with the button down, hence the
    // small steps. With the labels 120 apart they lie 12, 24 and so on to 120 below the start, the
    // last exactly at the end point.
    for (int step = 1; step <= 10; ++step) {
      hold += qor_testing::pointer_moved_to({start->window, start->x, start->y + (end->y - start->y) * step / 10}) +
              " sleep 0.05";
    }
    EXPECT_TRUE(qor_testing::run_xdotool(hold));
    // Input sent by `act` before this point would meet an ordinary window rather than a drag.
    EXPECT_TRUE(qor_testing::pump_until([&] { return outcome->begun; }));
    EXPECT_TRUE(act(window));
    EXPECT_TRUE(qor_testing::run_xdotool("mouseup 1"));
    // The drop, when one comes, comes as the button goes up.
    EXPECT_TRUE(qor_testing::pump_until([&] { return outcome->ended; }));
    return outcome;
  }
};

TEST_F(GtkBehaviourDrag, EscapeDoesNotCancelADragOnX11) {
  if (fixed_here(GtkCorrection::DragCancelKeys)) GTEST_SKIP() << "not needed on this GTK";
  const auto outcome = drag_then([](GtkWidget*) { return qor_testing::run_xdotool("key Escape sleep 0.2"); });
  // A cancelled drag would leave the count at 0.
  EXPECT_EQ(outcome->drops, 1) << no_longer_message("DragCancelKeys",
                                                    "lets Escape go by a drag on X11");
}

TEST_F(GtkBehaviourDrag, ASecondButtonDropsADragOnX11) {
  if (fixed_here(GtkCorrection::DragCancelKeys)) GTEST_SKIP() << "not needed on this GTK";
  const auto outcome =
      drag_then([](GtkWidget*) { return qor_testing::run_xdotool("mousedown 3 sleep 0.05 mouseup 3"); });
  EXPECT_EQ(outcome->drops, 1) << no_longer_message("DragCancelKeys",
                                                    "drops a drag at a second button on X11");
}

TEST_F(GtkBehaviourDrag, TheKeysPressedDuringADragReachNoWindowOnX11) {
  if (fixed_here(GtkCorrection::DragCancelKeys)) GTEST_SKIP() << "not needed on this GTK";
  auto keys = std::make_shared<int>(0);
  const auto outcome = drag_then([keys](GtkWidget* window) {
    GtkEventController* controller = gtk_event_controller_key_new();
    // In the capture phase the window sees a key before its children, so one that a child handles
    // would be counted too.
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    qor_core::connect(controller, "key-pressed", gboolean{FALSE},
                      [keys](GtkEventControllerKey*, guint, guint, GdkModifierType) -> gboolean {
                        ++*keys;
                        return FALSE;
                      });
    gtk_widget_add_controller(window, controller);
    return qor_testing::run_xdotool("key a sleep 0.2");
  });
  EXPECT_EQ(*keys, 0) << no_longer_message("DragCancelKeys",
                                           "holds the keys pressed during a drag on X11");
  // The drop shows that the drag outlasted the key, so the count of 0 was taken during a live
  // drag.
  EXPECT_EQ(outcome->drops, 1);
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_drag_focus_gui_test
