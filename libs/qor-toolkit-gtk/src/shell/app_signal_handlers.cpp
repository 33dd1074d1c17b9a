// The main window's close and activity handlers.
#include "app_signal_handlers.hpp"

#include "../backend/signal_events.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

namespace qor_toolkit_gtk {
namespace {

// Work that must not run inside a GTK signal emission.
constexpr int kAfterSignalPriority = 200;

gboolean check_activity_once(gpointer data) noexcept {
  qor::ffi_guard([data] {
    auto* weak = static_cast<qor_core::GWeak*>(data);
    // The application may be gone by the time the idle runs. The lock then yields nothing and the
    // check is skipped; otherwise it keeps the application alive during the check.
    if (qor_core::GRef application = weak->lock()) {
      check_application_activity(GTK_APPLICATION(application.get()));
    }
  });
  return G_SOURCE_REMOVE;
}

// GLib calls this when the source is removed, whether or not it ran, so the heap copy is freed
// once.
void free_weak(gpointer data) noexcept { delete static_cast<qor_core::GWeak*>(data); }

}  // namespace

void connect_main_window_signals(GtkWindow* window, GApplication* application) {
  qor_core::GWeak weak_application(G_OBJECT(application));
  qor_core::connect(
      window, "close-request", gboolean{FALSE}, [weak_application](GtkWindow*) -> gboolean {
        if (application_held()) {
          emit_event(qor_core::kWindowRootBits, qor_core::TreeEvent::CloseRequested{});
        } else if (qor_core::GRef alive = weak_application.lock()) {
          g_application_quit(G_APPLICATION(alive.get()));
        }
        // FALSE lets GTK go on to destroy the window, held or not.
        return FALSE;
      });
}

void connect_main_window_activity(GtkWindow* window, GApplication* application) {
  qor_core::GWeak weak_application(G_OBJECT(application));
  qor_core::connect(window, "notify::is-active", [weak_application](GtkWindow*, GParamSpec*) {
    // Each change of focus, gained or lost, queues its own check with its own weak reference,
    // which the source owns from here on.
    g_idle_add_full(kAfterSignalPriority, check_activity_once,
                    new qor_core::GWeak(weak_application), free_weak);
  });
}

}  // namespace qor_toolkit_gtk
