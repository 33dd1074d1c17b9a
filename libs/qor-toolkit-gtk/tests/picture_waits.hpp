#pragma once
// Pictures decode their bytes on a worker: tests run the main loop until the picture changes.

#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include "qor_testing/sanitizers.hpp"

namespace qor_toolkit_gtk::picture_waits {

// Runs the main loop until the picture shows something other than `before` (30 s at most, more
// in a sanitized build, whose scans and decoders run several times slower), and answers what it
// shows then.
inline GdkPaintable* wait_for_new_paintable(GtkPicture* picture, GdkPaintable* before = nullptr) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(30) * qor_testing::kSlowdown;
  while (gtk_picture_get_paintable(picture) == before &&
         std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return gtk_picture_get_paintable(picture);
}

}  // namespace qor_toolkit_gtk::picture_waits
