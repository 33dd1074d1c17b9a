// Window-state requests and the settled report one second later.
#include <gtk/gtk.h>

#include <string_view>

#include "../backend/backend_state.hpp"
#include "input/signal_events.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "shell/shell_records.hpp"

namespace qor_toolkit_gtk {
namespace {

// Wait before the second report, in milliseconds; it gives the window manager time to carry out a
// request that GTK only passes on.
constexpr guint kSettleMs = 1000;

bool is_minimized(GtkWindow* window, const BackendWindowRecord& record) {
  // The latch set by a minimize request wins over the surface's own state, which Wayland never
  // reports as minimized.
  if (record.minimize_latch) return true;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface != nullptr && GDK_IS_TOPLEVEL(surface) &&
         (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

bool on_wayland(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  return display != nullptr && std::string_view(G_OBJECT_TYPE_NAME(display)) == "GdkWaylandDisplay";
}

gboolean report_settled(gpointer data) noexcept {
  qor::ffi_guard([data] {
    // The window may have been destroyed during the wait; the weak reference then locks to nothing
    // and no report is made.
    if (qor_core::GRef<GObject> window = static_cast<qor_core::GWeak<GObject>*>(data)->lock()) {
      report_window_state(GTK_WINDOW(window.get()), true);
    }
  });
  return G_SOURCE_REMOVE;
}

void free_weak(gpointer data) noexcept { delete static_cast<qor_core::GWeak<GObject>*>(data); }

}  // namespace

void request_window_state(GtkWindow* window, std::uint8_t state) {
  auto found = shell_records().windows.lookup(GTK_WIDGET(window));
  if (!found) return;
  BackendWindowRecord& record = **found;
  // Read before the switch, since the calls in it change the state being asked about.
  const bool minimized = is_minimized(window, record);
  switch (state) {
    case 0:
      if (gtk_window_is_fullscreen(window)) gtk_window_unfullscreen(window);
      if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
      if (minimized) gtk_window_present(window);
      break;
    case 1:
      gtk_window_minimize(window);
      // The Wayland shell protocol has no minimized state to read back, so the latch records it
      // and an unsettled report goes out at once.
      if (on_wayland(window)) {
        record.minimize_latch = true;
        report_window_state(window, false);
      }
      break;
    case 2:
      if (gtk_window_is_fullscreen(window)) gtk_window_unfullscreen(window);
      if (minimized) gtk_window_present(window);
      gtk_window_maximize(window);
      break;
    case 3:
      if (minimized) gtk_window_present(window);
      gtk_window_fullscreen(window);
      break;
    default:
      // An unknown code changes nothing and starts no timer.
      return;
  }
  // The timer owns the weak reference, and free_weak deletes it when the source goes away.
  g_timeout_add_full(G_PRIORITY_DEFAULT, kSettleMs, report_settled,
                     new qor_core::GWeak<GObject>(G_OBJECT(window)), free_weak);
}

}  // namespace qor_toolkit_gtk
