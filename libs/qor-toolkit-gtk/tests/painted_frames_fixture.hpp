#pragma once
// Waiting for GTK to paint: a change's style and layout are applied by the frames that follow.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "qor_testing/gui_environment.hpp"

namespace qor_toolkit_gtk {

// Runs `frames` painted frames of the window, then what they left at idle.
inline void run_painted_frames(GtkWidget* window, int frames = 2) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  int painted = 0;
  const gulong counting = g_signal_connect_swapped(
      clock, "after-paint", G_CALLBACK(+[](int* count, GdkFrameClock*) { ++*count; }), &painted);
  for (int frame = 0; frame < frames; ++frame) {
    const int before = painted;
    gtk_widget_queue_draw(window);
    EXPECT_TRUE(qor_testing::pump_until([&] { return painted > before; }));
  }
  g_signal_handler_disconnect(clock, counting);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace qor_toolkit_gtk
