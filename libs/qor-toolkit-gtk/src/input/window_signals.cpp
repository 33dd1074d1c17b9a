// Close requests, activation, window state reports, and the Escape, Undo and Redo keys of the main
// window.
#include "input/window_signals.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "backend/backend_state.hpp"
#include "input/deferred_tasks.hpp"
#include "input/signal_events.hpp"
#include "lists/list_row_drag.hpp"
#include "qor/borrow_cell.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::connect;
using qor_core::GWeak;
using qor_core::TreeEvent;

constexpr std::uint32_t kSettleDelayMs = 1000;

// The weak reference lets a dialog go away while it is still registered, so readers must lock it
// and pass over an entry that yields null.
struct PresentedDialog {
  GWeak<GtkWidget> dialog;
  std::uint64_t node = 0;
};

struct WindowInputState {
  bool application_held = false;
  qor::BorrowCell<std::vector<PresentedDialog>> dialogs;
};

thread_local constinit qor::ThreadSlot<WindowInputState> t_window_input{"window input state"};

// Called only when a window turns active, so the last focused window stays recorded while the
// application has no focus.
void record_focused_window(GtkWindow* window) {
  backend_state().active_window.borrow_mut()->set(window);
}

}  // namespace

void record_application_hold(bool held) { t_window_input.get().application_held = held; }

bool application_is_held() { return t_window_input.get().application_held; }

void connect_main_window_signals(GtkWindow* window, GtkApplication* application) {
  const GWeak<GtkApplication> app(application);
  connect(window, "close-request", gboolean{TRUE}, [app](GtkWindow*) -> gboolean {
    // A row drag held meanwhile drops nothing, whether the window goes or asks first.
    (void)cancel_row_drag();
    // The hold is read at each close request, not when connecting, so a hold taken or released
    // later changes what closing does without reconnecting.
    if (application_is_held()) {
      emit_event(qor_core::kWindowRootBits, TreeEvent::CloseRequested{});
    } else if (const qor_core::GRef<GtkApplication> held = app.lock()) {
      g_application_quit(G_APPLICATION(held.get()));
    }
    // TRUE stops GTK's default handler, which would destroy the window.
    return TRUE;
  });
  connect(window, "notify::is-active", [app](GtkWindow*, GParamSpec*) {
    if (const qor_core::GRef<GtkApplication> held = app.lock()) post_activity_check(held.get());
  });
}

void connect_window_signals(GtkWindow* window, std::uint64_t node, GtkApplication* application) {
  const GWeak<GtkApplication> app(application);
  connect(window, "close-request", gboolean{TRUE}, [node](GtkWindow*) -> gboolean {
    (void)cancel_row_drag();
    emit_event(node, TreeEvent::CloseRequested{});
    return TRUE;
  });
  connect(window, "notify::is-active", [node, app](GtkWindow* self, GParamSpec*) {
    const bool active = gtk_window_is_active(self) != FALSE;
    // Recorded before the event goes out, so whatever handles ActiveChanged already finds this
    // window as the focused one.
    if (active) record_focused_window(self);
    emit_event(node, TreeEvent::ActiveChanged{active});
    if (const qor_core::GRef<GtkApplication> held = app.lock()) post_activity_check(held.get());
  });
}

void post_activity_check(GtkApplication* application) {
  // Deferred because a focus move between two windows arrives as separate notifications; a read in
  // between could find no window active. The weak reference keeps the pending task from prolonging
  // the application's life.
  post_idle_task([app = GWeak<GtkApplication>(application)] {
    if (const qor_core::GRef<GtkApplication> held = app.lock())
      check_application_activity(held.get());
  });
}

void connect_window_state_reports(GtkWindow* window) {
  for (const char* signal : {"notify::maximized", "notify::fullscreened"}) {
    connect(window, signal, [](GtkWindow* self, GParamSpec*) { report_window_state(self, false); });
  }
  // This also records the focus for the main window, whose own handler in
  // connect_main_window_signals only posts the activity check.
  connect(window, "notify::is-active", [](GtkWindow* self, GParamSpec*) {
    if (gtk_window_is_active(self)) record_focused_window(self);
    report_window_state(self, false);
  });
  // The surface exists only once the window is realized, and a window realized again gets a new
  // one, so the state handler is connected at each realization. GTK's own realize handler runs
  // before this one.
  connect(window, "realize", [](GtkWidget* self) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(self));
    if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
    const GWeak<GtkWindow> target(GTK_WINDOW(self));
    // The surface's state also covers minimizing, for which GtkWindow has no property to watch.
    connect(surface, "notify::state", [target](GdkSurface*, GParamSpec*) {
      if (const qor_core::GRef<GtkWindow> window = target.lock())
        report_window_state(window.get(), false);
    });
  });
}

void report_and_settle_window_state(GtkWindow* window) {
  // The first report is unforced, so an unchanged state sends nothing now; the later forced one is
  // sent even when nothing changed. Two calls lead to two settled reports, as nothing here cancels
  // an earlier timer.
  report_window_state(window, false);
  post_timeout_task(kSettleDelayMs, [target = GWeak<GtkWindow>(window)] {
    if (const qor_core::GRef<GtkWindow> alive = target.lock())
      report_window_state(alive.get(), true);
  });
}

void register_presented_dialog(GtkWidget* dialog, std::uint64_t node) {
  // Duplicates are not checked: the newest entry decides the order, and drop_presented_dialog
  // matches by widget, not by node.
  t_window_input.get().dialogs.borrow_mut()->push_back(
      PresentedDialog{GWeak<GtkWidget>(dialog), node});
}

void drop_presented_dialog(GtkWidget* dialog) {
  std::vector<PresentedDialog> dropped;  // released after the borrow
  {
    auto dialogs = t_window_input.get().dialogs.borrow_mut();
    auto kept = dialogs->begin();
    for (auto& entry : *dialogs) {
      // An entry whose dialog is already gone locks to null and is not kept either, so each drop
      // also weeds out dead entries.
      const qor_core::GRef<GtkWidget> alive = entry.dialog.lock();
      if (alive && alive.get() != dialog) {
        *kept++ = std::move(entry);
      }
    }
    dialogs->erase(kept, dialogs->end());
  }
}

std::optional<std::uint64_t> topmost_presented_dialog() {
  auto dialogs = t_window_input.get().dialogs.borrow();
  // Registration appends, so walking backwards meets the newest dialog first. Dead entries are
  // skipped but left in place, since this borrow is read-only.
  for (auto entry = dialogs->rbegin(); entry != dialogs->rend(); ++entry) {
    if (entry->dialog.lock()) return entry->node;
  }
  return std::nullopt;
}

void connect_main_window_keys(GtkWindow* window) {
  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase the window sees the key before the focused widget, so a text entry cannot
  // take Escape or Primary+Z first.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect(keys, "key-pressed", gboolean{FALSE},
          [](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) -> gboolean {
            return main_window_key_pressed(keyval) || undo_key_pressed(keyval, state) ? TRUE
                                                                                    : FALSE;
          });
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

bool undo_key_pressed(guint keyval, GdkModifierType state) {
  // With Shift or Caps Lock the key arrives as a capital Z, so it is lowered before comparing.
  if (gdk_keyval_to_lower(keyval) != GDK_KEY_z) return false;
  // The mask drops lock states such as Caps Lock and Num Lock; what is left must match exactly, so
  // Control+Alt+Z is neither undo nor redo.
  const auto held = static_cast<GdkModifierType>(state & gtk_accelerator_get_default_mod_mask());
  const bool undo = held == GDK_CONTROL_MASK;
  const bool redo = held == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  if (!undo && !redo) return false;
  const std::optional<qor_core::CommandId> command = qor_core::undo_key_command(redo);
  if (!command) return false;
  emit_event(qor_core::kWindowRootBits, TreeEvent::MenuActivated{*command});
  return true;
}

bool main_window_key_pressed(guint keyval) {
  // Modifiers are not looked at, so Shift+Escape counts as well.
  if (keyval != GDK_KEY_Escape) return false;
  // The node is returned by value and the borrow of the dialog list has ended by the time the
  // event is emitted, so its handling may register or drop dialogs.
  const std::optional<std::uint64_t> dialog = topmost_presented_dialog();
  if (!dialog) return false;
  emit_event(*dialog, TreeEvent::NavigationBack{});
  return true;
}

}  // namespace qor_toolkit_gtk
