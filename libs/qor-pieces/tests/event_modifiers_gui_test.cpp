// Taps on real widgets reach the pieces' tap handlers with the point where they landed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <utility>
#include <vector>

#include "pieces_gui_support.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/widget_controllers.hpp"

namespace event_modifiers_gui_test {
namespace {

using qor_core::NodeId;
using Points = std::vector<std::pair<double, double>>;

using TapsGui = qor_pieces_test::GtkTreeTest;

// Releases the widget's primary-button gestures at a point, as the end of a click does.
void release_primary(GtkWidget* widget, double x, double y) {
  for (const auto& controller : qor_testing::widget_controllers(widget)) {
    // The type check has to come first, because the cast to GtkGestureSingle is valid only for
    // such gestures. A gesture set to button 0, which listens to all buttons, passes as well.
    if (GTK_IS_GESTURE_CLICK(controller.get()) && gtk_gesture_single_get_button(GTK_GESTURE_SINGLE(
                                                      controller.get())) != GDK_BUTTON_SECONDARY) {
      // The arguments are the press count, a single click here, and the point.
      g_signal_emit_by_name(controller.get(), "released", 1, x, y);
    }
  }
}

TEST_F(TapsGui, ATapAtHandlerGetsThePointOfEachTapInTheWidget) {
  // Shared with the handler, which lives as long as the widget and may outlast this function's
  // locals.
  auto taps = std::make_shared<Points>();
  const NodeId label = qor_reactive::with_owner(owner_, [&] {
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    return qor_pieces::Label("Tap me")
        .on_tap_at([taps](double x, double y) { taps->emplace_back(x, y); })
        .build(root);
  });
  // Layout and presentation come before the taps, so they land on a widget that is placed in a
  // shown window.
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(window_));
  GtkWidget* widget = widget_of(label);
  ASSERT_TRUE(GTK_IS_LABEL(widget));

  release_primary(widget, 12, 3.5);
  release_primary(widget, 0, 20);
  // Runs the main loop until both taps have arrived. Waiting for at least two lets a surplus tap
  // through to the exact comparison below, which also checks that they came in order.
  ASSERT_TRUE(qor_testing::pump_until([&] { return taps->size() >= 2; }));
  EXPECT_EQ(*taps, (Points{{12, 3.5}, {0, 20}}));
}

}  // namespace
}  // namespace event_modifiers_gui_test
