// GTK measures a window's least width from what its content shows now, and a request for less
// is held at that width; it also writes the width it gave back as the window's default width,
// so the request is gone by the time the content, laid out at that width, needs less. Each
// width asked for is read as it is set, and the one held back is asked again once it can go
// further.
#include "shell/window_narrowing.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "input/deferred_tasks.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

struct Narrowing {
  std::optional<int> wanted_width;  // asked for and not taken yet
  bool asking = false;              // asked again, the request not made yet
};

int least_width(GtkWindow* window) {
  int least = 0;
  gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_HORIZONTAL, -1, &least, nullptr,
                     nullptr, nullptr);
  return least;
}

// GTK 4.8 writes both sizes: neither may be null.
std::pair<int, int> default_size(GtkWindow* window) {
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  return {width, height};
}

// A width below the least one is held back; one above it is a new request GTK takes. The
// least width itself is what GTK writes back as it holds a request there: the wish stays.
void note_asked_width(GtkWindow* window, Narrowing& narrowing) {
  const int asked = default_size(window).first;
  const int least = least_width(window);
  if (asked < least) {
    narrowing.wanted_width = asked;
  } else if (asked > least) {
    narrowing.wanted_width.reset();
  }
}

// Called as GTK sizes the window again: when its least width has fallen below the width it
// holds, the width held back is asked for again, outside the sizing, as far as it can go now.
void ask_again_when_narrower(GtkWindow* window, const std::shared_ptr<Narrowing>& narrowing) {
  if (!narrowing->wanted_width || narrowing->asking) return;
  if (gtk_window_is_maximized(window) || gtk_window_is_fullscreen(window)) return;
  if (least_width(window) >= default_size(window).first) return;
  narrowing->asking = true;
  post_idle_task([weak = qor_core::GWeak<GtkWindow>(window), narrowing] {
    narrowing->asking = false;
    const qor_core::GRef<GtkWindow> alive = weak.lock();
    if (!alive || !narrowing->wanted_width) return;
    const int height = default_size(alive.get()).second;
    gtk_window_set_default_size(
        alive.get(), std::max(*narrowing->wanted_width, least_width(alive.get())), height);
  });
}

void follow_surface(GtkWindow* window, const std::shared_ptr<Narrowing>& narrowing) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  // After GTK's own handler, connected as the window was realized.
  qor_core::connect(surface, "compute-size",
                    [weak = qor_core::GWeak<GtkWindow>(window), narrowing](GdkToplevel*,
                                                                            GdkToplevelSize*) {
                      if (const qor_core::GRef<GtkWindow> alive = weak.lock()) {
                        ask_again_when_narrower(alive.get(), narrowing);
                      }
                    });
}

}  // namespace

void follow_narrowing_requests(GtkWindow* window) {
  auto narrowing = std::make_shared<Narrowing>();
  qor_core::connect(window, "notify::default-width",
                    [narrowing](GtkWindow* self, GParamSpec*) {
                      note_asked_width(self, *narrowing);
                    });
  // Each realization gives the window a new surface.
  qor_core::connect(window, "realize", [narrowing](GtkWindow* self) {
    follow_surface(self, narrowing);
  });
  if (gtk_widget_get_realized(GTK_WIDGET(window))) follow_surface(window, narrowing);
}

}  // namespace qor_toolkit_gtk
