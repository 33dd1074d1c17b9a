#pragma once

// Plain GTK windows for the tests that show GTK still behaves as a correction of the toolkit
// assumes: GTK widgets only, no backend and no correction installed. A behaviour test of a
// correction that the running GTK no longer needs (its `fixed_in` reached) is skipped.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corrections/gtk_corrections.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"

namespace qor_toolkit_gtk {

// The failure text of a behaviour test: what GTK no longer does, and the record to update.
inline std::string no_longer_message(std::string_view correction, std::string_view behaviour) {
  return "GTK " + std::to_string(gtk_get_major_version()) + "." +
         std::to_string(gtk_get_minor_version()) + " no longer " + std::string(behaviour) +
         ": set fixed_in for " + std::string(correction) + " in corrections/gtk_corrections.cpp";
}

// What the window's focus is, for a failure message.
inline std::string focus_description(GtkWidget* focus) {
  if (focus == nullptr) return "no focus";
  std::string text = G_OBJECT_TYPE_NAME(focus);
  for (GtkWidget* up = gtk_widget_get_parent(focus); up != nullptr;
       up = gtk_widget_get_parent(up)) {
    text += std::string(" in ") + G_OBJECT_TYPE_NAME(up);
  }
  return text;
}

class PlainGtkTest : public testing::Test {
 protected:
  void TearDown() override {
    for (GtkWidget* window : windows_) gtk_window_destroy(GTK_WINDOW(window));
  }

  // Whether the running GTK no longer needs the correction: its behaviour test is skipped there.
  static bool fixed_here(GtkCorrection id) { return !correction_needed(id); }

  // A shown window of the given size holding `child` (and `title_bar` as its title bar, when
  // given), mapped and drawn once before this returns.
  GtkWidget* show_in_window(GtkWidget* child, int width = 400, int height = 300,
                            GtkWidget* title_bar = nullptr) {
    GtkWidget* window = gtk_window_new();
    windows_.push_back(window);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    if (title_bar != nullptr) gtk_window_set_titlebar(GTK_WINDOW(window), title_bar);
    gtk_window_set_child(GTK_WINDOW(window), child);
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(window) != FALSE; }));
    EXPECT_TRUE(wait_for_frames(window, 1));
    return window;
  }

  // Gives the window the X input focus (the test display runs no window manager).
  static bool activate(GtkWidget* window) {
    return qor_testing::request_x_input_focus(window) && qor_testing::pump_until([&] {
             return gtk_window_is_active(GTK_WINDOW(window)) != FALSE;
           });
  }

  static GtkWidget* focus_of(GtkWidget* window) { return gtk_root_get_focus(GTK_ROOT(window)); }

  // Runs the main loop until `widget`'s frame clock has painted `count` more frames; false when
  // it did not within the deadline.
  static bool wait_for_frames(GtkWidget* widget, int count) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    if (clock == nullptr) return false;
    auto painted = std::make_shared<int>(0);
    const gulong handler =
        qor_core::connect(clock, "after-paint", [painted](GdkFrameClock*) { ++*painted; });
    const bool done = qor_testing::pump_until([&] {
      if (*painted < count) gtk_widget_queue_draw(widget);
      return *painted >= count;
    });
    g_signal_handler_disconnect(clock, handler);
    return done;
  }

 private:
  std::vector<GtkWidget*> windows_;
};

// The first widget at or under `top` of the type, depth first; null when there is none.
inline GtkWidget* first_of_type(GtkWidget* top, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(top, type)) return top;
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = first_of_type(child, type)) return found;
  }
  return nullptr;
}

// The text of the first label at or under `top`; empty when there is none.
inline std::string label_text_under(GtkWidget* top) {
  GtkWidget* label = top != nullptr ? first_of_type(top, GTK_TYPE_LABEL) : nullptr;
  return label != nullptr ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

}  // namespace qor_toolkit_gtk
