#pragma once

// Widgets shown in a window of the test display and painted at least once, and PNG bytes read
// back with gdk-pixbuf, for the capture tests.

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <memory>

#include "qor_core/gobject.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_testing/gui_environment.hpp"

namespace qor_toolkit_gtk::capture_testing {

// Counts the paints of a widget's frame clock.
inline std::shared_ptr<int> count_paints(GtkWidget* widget) {
  auto paints = std::make_shared<int>(0);
  qor_core::connect(gtk_widget_get_frame_clock(widget), "after-paint",
                    [paints](GdkFrameClock*) { ++*paints; });
  return paints;
}

// A window holding `child`, presented and painted once. The window goes with the holder.
class ShownWindow {
 public:
  explicit ShownWindow(GtkWidget* child) : window_(GTK_WINDOW(gtk_window_new())) {
    gtk_window_set_child(window_, child);
    gtk_window_present(window_);
    qor_testing::pump_until([child] { return gtk_widget_get_mapped(child); });
    const auto paints = count_paints(GTK_WIDGET(window_));
    gtk_widget_queue_draw(child);
    qor_testing::pump_until([paints] { return *paints > 0; });
  }
  ~ShownWindow() { gtk_window_destroy(window_); }
  ShownWindow(const ShownWindow&) = delete;
  ShownWindow& operator=(const ShownWindow&) = delete;

  GtkWindow* window() const { return window_; }

 private:
  GtkWindow* window_;
};

// A drawing area of the given size that paints one opaque red 4 × 4 square at its top left
// corner and leaves the rest transparent.
inline GtkWidget* red_corner_area(int width, int height) {
  GtkWidget* area = gtk_drawing_area_new();
  gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area), width);
  gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area), height);
  gtk_drawing_area_set_draw_func(
      GTK_DRAWING_AREA(area),
      [](GtkDrawingArea*, cairo_t* cr, int, int, gpointer) {
        cairo_set_source_rgba(cr, 1, 0, 0, 1);
        cairo_rectangle(cr, 0, 0, 4, 4);
        cairo_fill(cr);
      },
      nullptr, nullptr);
  return area;
}

// PNG bytes decoded by gdk-pixbuf (never by the project's own reader).
class DecodedPng {
 public:
  explicit DecodedPng(const qor_core::Bytes& png) {
    const auto loader = qor_core::GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (written && closed) {
      pixbuf_ = qor_core::GRef<GdkPixbuf>::retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
    }
  }
  bool ok() const { return static_cast<bool>(pixbuf_); }
  int width() const { return gdk_pixbuf_get_width(pixbuf_.get()); }
  int height() const { return gdk_pixbuf_get_height(pixbuf_.get()); }
  // Red, green, blue and alpha of one pixel; alpha 255 for an image without alpha.
  std::array<int, 4> pixel(int x, int y) const {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf_.get());
    const guchar* row = gdk_pixbuf_read_pixels(pixbuf_.get()) +
                        static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(pixbuf_.get());
    const guchar* at = row + static_cast<std::size_t>(x) * channels;
    return {at[0], at[1], at[2], gdk_pixbuf_get_has_alpha(pixbuf_.get()) ? at[3] : 255};
  }

 private:
  qor_core::GRef<GdkPixbuf> pixbuf_;
};

}  // namespace qor_toolkit_gtk::capture_testing
