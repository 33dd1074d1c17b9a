#pragma once
// A GUI test fixture that records the events GTK handlers send, and small widget helpers.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "delivered_events.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"
#include "qor_testing/widget_controllers.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk {

class InputTest : public testing::Test {
 protected:
  void SetUp() override { deliver_events_into(events_); }
  void TearDown() override {
    backend_.set_event_sink({});
    for (GtkWidget* window : windows_) gtk_window_destroy(GTK_WINDOW(window));
  }

  // A widget kept alive for the test.
  GtkWidget* keep(GtkWidget* widget) {
    kept_.push_back(qor_core::GRef<GObject>::retain(G_OBJECT(widget)));
    return widget;
  }
  // A shown window of the given size holding `child`, mapped before this returns.
  GtkWidget* show_in_window(GtkWidget* child, int width = 400, int height = 300) {
    GtkWidget* window = gtk_window_new();
    windows_.push_back(window);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    if (child != nullptr) gtk_window_set_child(GTK_WINDOW(window), child);
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(window) != FALSE; }));
    return window;
  }
  // Gives the window the X input focus (the test display runs no window manager), so that it
  // becomes active and its focus widget has focus.
  static bool activate(GtkWidget* window) {
    if (!qor_testing::request_x_input_focus(window)) return false;
    return qor_testing::pump_until(
        [&] { return gtk_window_is_active(GTK_WINDOW(window)) != FALSE; });
  }
  // Lets pending idle work run.
  static void pump_a_little() {
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  }

  template <class Type>
  static int count_controllers(GtkWidget* widget) {
    return static_cast<int>(controllers_of<Type>(widget).size());
  }
  // The controllers of that type on the widget, in the order they were added.
  template <class Type>
  static std::vector<GtkEventController*> controllers_of(GtkWidget* widget) {
    std::vector<GtkEventController*> found;
    for (const auto& controller : qor_testing::widget_controllers(widget)) {
      // The widget keeps the controller.
      if (G_TYPE_CHECK_INSTANCE_TYPE(controller.get(), Type::type()))
        found.push_back(controller.get());
    }
    return found;
  }
  template <class Type>
  static GtkEventController* controller_of(GtkWidget* widget) {
    const std::vector<GtkEventController*> found = controllers_of<Type>(widget);
    return found.empty() ? nullptr : found.front();
  }

  GtkBackend backend_;
  std::shared_ptr<Delivered> events_ = std::make_shared<Delivered>();
  std::vector<qor_core::GRef<GObject>> kept_;
  std::vector<GtkWidget*> windows_;
};

// Controller types for count_controllers and controller_of.
struct KeyController {
  static GType type() { return GTK_TYPE_EVENT_CONTROLLER_KEY; }
};
struct ScrollController {
  static GType type() { return GTK_TYPE_EVENT_CONTROLLER_SCROLL; }
};
struct MotionController {
  static GType type() { return GTK_TYPE_EVENT_CONTROLLER_MOTION; }
};
struct ClickGesture {
  static GType type() { return GTK_TYPE_GESTURE_CLICK; }
};
struct DragGesture {
  static GType type() { return GTK_TYPE_GESTURE_DRAG; }
};
struct ZoomGesture {
  static GType type() { return GTK_TYPE_GESTURE_ZOOM; }
};

}  // namespace qor_toolkit_gtk
