// GTK writes a window's default width from three places: the program's request, its own size
// computation (the width it gave, from the surface's "compute-size"), and the surface's layout
// at a size the window manager gave. Each write is told apart by the surface's signal under way
// as it comes, so a width held back is known without measuring the window inside GTK's sizing:
// the window is measured only in the layout step of a frame, once GTK has laid it out.
#include "corrections/window_narrowing.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "corrections/gtk_corrections.hpp"
#include "frames/frame_coordinator.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

enum class WidthSetter : std::uint8_t {
  Program,        // gtk_window_set_default_size
  GtkSizing,      // GTK's size computation writing back the width it gave
  WindowManager,  // the surface laid out at a size the window manager gave
};

struct Narrowing {
  std::optional<int> asked_width;     // asked for, GTK has not sized the window for it yet
  std::optional<int> wished_width;    // asked for and held back
  std::optional<int> asked_again_at;  // the least width the wish was last asked again at
  bool asking_again = false;          // our own request: its echo is no new wish
};

class AskingAgain {
 public:
  explicit AskingAgain(Narrowing& narrowing) : narrowing_(narrowing) {
    narrowing_.asking_again = true;
  }
  ~AskingAgain() { narrowing_.asking_again = false; }
  AskingAgain(const AskingAgain&) = delete;
  AskingAgain& operator=(const AskingAgain&) = delete;

 private:
  Narrowing& narrowing_;
};

void end_wish(Narrowing& narrowing) {
  narrowing.wished_width.reset();
  narrowing.asked_again_at.reset();
}

// GTK 4.8 writes both sizes: neither may be null.
std::pair<int, int> default_size(GtkWindow* window) {
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  return {width, height};
}

int least_width(GtkWindow* window) {
  int least = 0;
  gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_HORIZONTAL, -1, &least, nullptr, nullptr,
                     nullptr);
  return least;
}

WidthSetter width_setter(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  const GSignalInvocationHint* hint =
      surface != nullptr ? g_signal_get_invocation_hint(surface) : nullptr;
  if (hint == nullptr) return WidthSetter::Program;
  static const guint compute_size = g_signal_lookup("compute-size", GDK_TYPE_TOPLEVEL);
  static const guint layout = g_signal_lookup("layout", GDK_TYPE_SURFACE);
  if (hint->signal_id == compute_size) return WidthSetter::GtkSizing;
  if (hint->signal_id == layout) return WidthSetter::WindowManager;
  return WidthSetter::Program;
}

// Maximized, fullscreen or tiled, the window keeps the size the window manager gives it: asking
// for another would only be answered again with that size, at every size computation.
bool size_held_by_window_manager(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return false;
  constexpr unsigned kHeld = GDK_TOPLEVEL_STATE_MAXIMIZED | GDK_TOPLEVEL_STATE_FULLSCREEN |
                             GDK_TOPLEVEL_STATE_TILED | GDK_TOPLEVEL_STATE_TOP_TILED |
                             GDK_TOPLEVEL_STATE_RIGHT_TILED | GDK_TOPLEVEL_STATE_BOTTOM_TILED |
                             GDK_TOPLEVEL_STATE_LEFT_TILED;
  return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & kHeld) != 0;
}

void note_default_width(GtkWindow* window, Narrowing& narrowing) {
  if (narrowing.asking_again) return;
  const int width = default_size(window).first;
  switch (width_setter(window)) {
    case WidthSetter::Program:
      end_wish(narrowing);
      narrowing.asked_width = width;
      return;
    case WidthSetter::GtkSizing:
      // Without a request this is GTK widening the window for its content: a wish stays.
      if (narrowing.asked_width && width > *narrowing.asked_width) {
        narrowing.wished_width = narrowing.asked_width;
        narrowing.asked_again_at.reset();
      }
      narrowing.asked_width.reset();
      return;
    case WidthSetter::WindowManager:
      end_wish(narrowing);
      narrowing.asked_width.reset();
      return;
  }
}

// Runs after GTK has laid the window out, where measuring it reads that layout. The wish is
// asked for again only for a least width below the last one asked at, so a window whose least
// width grows back at the width it gets is not asked in a loop.
void ask_again_when_narrower(GtkWindow* window, Narrowing& narrowing) {
  if (!narrowing.wished_width) return;
  if (size_held_by_window_manager(window)) {
    end_wish(narrowing);
    return;
  }
  const auto [width, height] = default_size(window);
  const int wished = *narrowing.wished_width;
  if (width <= wished) {
    end_wish(narrowing);
    return;
  }
  const int least = least_width(window);
  if (least >= width) return;
  if (narrowing.asked_again_at && least >= *narrowing.asked_again_at) return;
  narrowing.asked_again_at = least;
  const AskingAgain asking(narrowing);
  gtk_window_set_default_size(window, std::max(wished, least), height);
}

void post_narrowing_step(GtkWindow* window, const std::shared_ptr<Narrowing>& narrowing) {
  // One step is enough: it reads the window as it is when it runs.
  if (queued_frame_steps(GTK_WIDGET(window), FrameStep::WindowNarrowing) > 0) return;
  // Never at idle ahead of the frame: the step reads the window as GTK laid it out.
  post_frame_step(
      GTK_WIDGET(window), FrameStep::WindowNarrowing,
      [weak = qor_core::GWeak<GtkWindow>(window), narrowing] {
        if (const qor_core::GRef<GtkWindow> alive = weak.lock()) {
          ask_again_when_narrower(alive.get(), *narrowing);
        }
      },
      FrameCatchUp::NextFrame);
}

void follow_surface(GtkWindow* window, const std::shared_ptr<Narrowing>& narrowing) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  // Connected as the window was realized, after GTK's own handler: GTK has sized the window
  // and written back what it held. Nothing is measured here, inside GTK's sizing.
  qor_core::connect(
      surface, "compute-size",
      [weak = qor_core::GWeak<GtkWindow>(window), narrowing](GdkToplevel*, GdkToplevelSize*) {
        // Nothing written back: the width asked for was taken.
        narrowing->asked_width.reset();
        if (!narrowing->wished_width) return;
        if (const qor_core::GRef<GtkWindow> alive = weak.lock()) {
          post_narrowing_step(alive.get(), narrowing);
        }
      });
}

}  // namespace

void follow_narrowing_requests(GtkWindow* window) {
  if (!correction_needed(GtkCorrection::WindowNarrowing)) return;
  auto narrowing = std::make_shared<Narrowing>();
  qor_core::connect(window, "notify::default-width", [narrowing](GtkWindow* self, GParamSpec*) {
    note_default_width(self, *narrowing);
  });
  // Each realization gives the window a new surface.
  qor_core::connect(window, "realize",
                    [narrowing](GtkWindow* self) { follow_surface(self, narrowing); });
  if (gtk_widget_get_realized(GTK_WIDGET(window))) follow_surface(window, narrowing);
}

}  // namespace qor_toolkit_gtk
