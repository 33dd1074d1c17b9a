// Unsets a window's focus when the focused widget is taken out of the window, and finds it a
// place the user can go on from when the focused widget is hidden.
#include "input/removed_focus.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "input/deferred_tasks.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::GWeak;

// The focused widget being watched, and the handlers on it; kept with the window.
struct FocusWatch {
  GWeak<GtkWidget> watched;
  gulong unrealize_handler = 0;
  gulong unmap_handler = 0;
};

constexpr const char* kFocusWatchKey = "qor-focus-watch";

void stop_watching(FocusWatch& watch) {
  const GRef<GtkWidget> widget = watch.watched.lock();
  for (gulong* handler : {&watch.unrealize_handler, &watch.unmap_handler}) {
    const gulong id = std::exchange(*handler, 0);
    if (widget && id != 0) g_signal_handler_disconnect(widget.get(), id);
  }
  watch.watched.set(nullptr);
}

// The widgets around `widget`, innermost first, up to its window.
std::vector<GWeak<GtkWidget>> ancestors_of(GtkWidget* widget) {
  std::vector<GWeak<GtkWidget>> out;
  for (GtkWidget* up = gtk_widget_get_parent(widget); up != nullptr; up = gtk_widget_get_parent(up)) {
    out.emplace_back(up);
  }
  return out;
}

// The first shown list view at or under `top`, depth first.
GtkWidget* shown_list_view(GtkWidget* top) {
  if (!gtk_widget_get_mapped(top)) return nullptr;
  if (GTK_IS_LIST_VIEW(top)) return top;
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = shown_list_view(child)) return found;
  }
  return nullptr;
}

// Where the focus goes when the shown part that held it was hidden (a form that goes away): into
// the nearest list around it, else the first control of the nearest shown part around it. GTK
// would give it to the nearest widget around that takes the focus itself, such as a split pane,
// whose divider then moves with End and Home though nothing shows the focus there.
void refocus_after_hidden(GtkWindow* window, const GWeak<GtkWidget>& lost,
                          const std::vector<GWeak<GtkWidget>>& around) {
  if (!gtk_widget_get_mapped(GTK_WIDGET(window))) return;
  GtkWidget* focus = gtk_window_get_focus(window);
  const GRef<GtkWidget> lost_widget = lost.lock();
  // Put somewhere else meanwhile (by the user, by the program): left there.
  bool fallen_back = focus == nullptr || focus == lost_widget.get();
  for (const GWeak<GtkWidget>& weak : around) {
    if (const GRef<GtkWidget> up = weak.lock(); up && up.get() == focus) fallen_back = true;
  }
  if (!fallen_back) return;
  std::vector<GRef<GtkWidget>> shown;
  for (const GWeak<GtkWidget>& weak : around) {
    GRef<GtkWidget> up = weak.lock();
    if (up && gtk_widget_get_root(up.get()) == GTK_ROOT(window) && gtk_widget_is_drawable(up.get())) {
      shown.push_back(std::move(up));
    }
  }
  for (const GRef<GtkWidget>& up : shown) {
    if (GtkWidget* list = shown_list_view(up.get()); list != nullptr && gtk_widget_grab_focus(list)) {
      return;
    }
  }
  if (focus != nullptr && focus != lost_widget.get()) gtk_root_set_focus(GTK_ROOT(window), nullptr);
  for (const GRef<GtkWidget>& up : shown) {
    if (gtk_widget_child_focus(up.get(), GTK_DIR_TAB_FORWARD)) return;
  }
}

// GTK moves the focus off a hidden widget after the window's next frame is painted: the better
// place is chosen once that is done.
void refocus_after_next_frame(GtkWindow* window, GtkWidget* lost) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  if (clock == nullptr) return;
  auto handler = std::make_shared<gulong>(0);
  *handler = qor_core::connect(
      clock, "after-paint",
      [handler, target = GWeak<GtkWindow>(window), lost = GWeak<GtkWidget>(lost),
       around = ancestors_of(lost)](GdkFrameClock* self) {
        g_signal_handler_disconnect(self, std::exchange(*handler, 0));
        post_idle_task([target, lost, around] {
          if (const GRef<GtkWindow> alive = target.lock()) {
            refocus_after_hidden(alive.get(), lost, around);
          }
        });
      });
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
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
  watch.unmap_handler =
      qor_core::connect(focus, "unmap", [target = GWeak<GtkWindow>(window)](GtkWidget* self) {
        const GRef<GtkWindow> alive = target.lock();
        // Hidden, still in the shown window: a removed widget is let go by its unrealize.
        if (!alive || !gtk_widget_get_mapped(GTK_WIDGET(alive.get())) ||
            gtk_widget_get_root(self) != GTK_ROOT(alive.get()) ||
            gtk_window_get_focus(alive.get()) != self) {
          return;
        }
        refocus_after_next_frame(alive.get(), self);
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
