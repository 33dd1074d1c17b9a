#pragma once
// Quits the application right after the main window's first frame is painted, so a process's
// wall time is its start-up up to a visible window.

#include <adwaita.h>

#include <memory>

#include "qor_core/gobject.hpp"

namespace qor_bench {

inline gboolean quit_now(gpointer) noexcept {
  g_application_quit(g_application_get_default());
  return G_SOURCE_REMOVE;
}

// Called at DidLaunch, once the main window exists.
inline void quit_after_first_frame() {
  GList* windows = gtk_application_get_windows(GTK_APPLICATION(g_application_get_default()));
  if (windows == nullptr) return;
  qor_core::connect(windows->data, "map", [](GtkWidget* window) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    auto fired = std::make_shared<bool>(false);
    qor_core::connect(clock, "after-paint", [fired](GdkFrameClock*) {
      if (*fired) return;
      *fired = true;
      g_idle_add(quit_now, nullptr);
    });
  });
}

}  // namespace qor_bench
