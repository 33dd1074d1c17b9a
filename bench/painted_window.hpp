#pragma once
// A window of 400 x 600 showing one widget, and a step of the main context until the frame after
// now is painted: what the GTK-backed benchmarks time a change to; and the label rows of their
// GtkListView yardsticks.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

#include "painted_frames.hpp"
#include "qor_core/posters.hpp"

namespace qor_bench {

// Whether GTK has a display; the first call also installs the GLib posters the tree posts with.
inline bool have_display() {
  static const bool display = [] {
    if (!gtk_init_check()) return false;
    (void)qor_core::install_glib_posters();
    return true;
  }();
  return display;
}

struct PaintedWindow {
  GtkWidget* window = nullptr;
  std::shared_ptr<std::uint64_t> frames = std::make_shared<std::uint64_t>(0);

  explicit PaintedWindow(GtkWidget* child) : window(present_in_window(child)) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer count) {
                       ++*static_cast<std::uint64_t*>(count);
                     }),
                     frames.get());
  }
  ~PaintedWindow() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    if (clock != nullptr) g_signal_handlers_disconnect_by_data(clock, frames.get());
    gtk_window_destroy(GTK_WINDOW(window));
  }
  PaintedWindow(const PaintedWindow&) = delete;
  PaintedWindow& operator=(const PaintedWindow&) = delete;

  // Runs the main context until a frame after now was painted, then until it is idle.
  void next_frame() const {
    const std::uint64_t before = *frames;
    while (*frames == before) g_main_context_iteration(nullptr, TRUE);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  // The same after asking for a frame, for a step that may change nothing on screen.
  void drawn_frame() const {
    gtk_widget_queue_draw(window);
    next_frame();
  }
};

// A factory of GtkLabel rows at least `min_height` tall showing a GtkStringList's texts, counting
// the binds in `binds`.
inline GtkListItemFactory* counting_label_factory(std::uint64_t* binds, int min_height = 0) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup",
                   G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer height) {
                     GtkWidget* label = gtk_label_new(nullptr);
                     if (GPOINTER_TO_INT(height) > 0) {
                       gtk_widget_set_size_request(label, -1, GPOINTER_TO_INT(height));
                     }
                     gtk_list_item_set_child(item, label);
                   }),
                   GINT_TO_POINTER(min_height));
  g_signal_connect(factory, "bind",
                   G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer count) {
                     ++*static_cast<std::uint64_t*>(count);
                     auto* text = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
                     gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)),
                                        gtk_string_object_get_string(text));
                   }),
                   binds);
  return factory;
}

}  // namespace qor_bench
