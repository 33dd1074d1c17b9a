// Unsets a window's focus when the focused widget is taken out of the window.
#include "input/removed_focus.hpp"

#include <utility>

#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::GWeak;

// The focused widget being watched, and the handler on it; kept with the window.
struct FocusWatch {
  GWeak<GtkWidget> watched;
  gulong unrealize_handler = 0;
};

constexpr const char* kFocusWatchKey = "qor-focus-watch";

void stop_watching(FocusWatch& watch) {
  const gulong handler = std::exchange(watch.unrealize_handler, 0);
  if (const GRef<GtkWidget> widget = watch.watched.lock(); widget && handler != 0) {
    g_signal_handler_disconnect(widget.get(), handler);
  }
  watch.watched.set(nullptr);
}

// A widget of a mapped window is unrealized only when it leaves the window (a window going away
// is unmapped first); the focus then has nowhere to stay.
void watch_focus(GtkWindow* window, FocusWatch& watch) {
  stop_watching(watch);
  GtkWidget* focus = gtk_window_get_focus(window);
  if (focus == nullptr) return;
  watch.watched.set(focus);
  watch.unrealize_handler =
      qor_core::connect(focus, "unrealize", [target = GWeak<GtkWindow>(window)](GtkWidget* self) {
        const GRef<GtkWindow> alive = target.lock();
        if (!alive || !gtk_widget_get_mapped(GTK_WIDGET(alive.get()))) return;
        if (gtk_window_get_focus(alive.get()) == self) gtk_window_set_focus(alive.get(), nullptr);
      });
}

}  // namespace

void release_focus_of_removed_widgets(GtkWindow* window) {
  auto* watch = new FocusWatch();
  g_object_set_data_full(G_OBJECT(window), kFocusWatchKey, watch, [](gpointer data) {
    auto* owned = static_cast<FocusWatch*>(data);
    stop_watching(*owned);
    delete owned;
  });
  qor_core::connect(window, "notify::focus-widget", [watch](GtkWindow* self, GParamSpec*) {
    watch_focus(self, *watch);
  });
  watch_focus(window, *watch);  // a shown window may have its focus already
}

}  // namespace qor_toolkit_gtk
