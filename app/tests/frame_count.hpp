#pragma once
// How many frames a window draws for a change, on real widgets: the window's surface renders
// counted from a change made as input reaches the window (between frames, at the priority GDK
// delivers events at) until its frame clock runs no more cycles.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <utility>

#include "qor_testing/gui_environment.hpp"

namespace qorapp::test_support {

// A window's frame clock cycles and the cycles in which its surface rendered.
class FrameCount {
 public:
  explicit FrameCount(GtkWidget* window)
      : window_(window), surface_(gtk_native_get_surface(GTK_NATIVE(window))) {
    clock_ = gtk_widget_get_frame_clock(window);
    after_paint_ =
        g_signal_connect(clock_, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                           static_cast<FrameCount*>(data)->cycle_ended();
                         }),
                         this);
    // GTK's own render handler stops the emission, so the render is heard through a hook.
    render_hook_ = g_signal_add_emission_hook(
        g_signal_lookup("render", GDK_TYPE_SURFACE), 0,
        +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer data) -> gboolean {
          auto* self = static_cast<FrameCount*>(data);
          if (count >= 1 && g_value_get_object(&values[0]) == self->surface_) {
            self->rendering_ = true;
          }
          return TRUE;
        },
        this, nullptr);
  }
  ~FrameCount() {
    g_signal_handler_disconnect(clock_, after_paint_);
    g_signal_remove_emission_hook(g_signal_lookup("render", GDK_TYPE_SURFACE), render_hook_);
  }
  FrameCount(const FrameCount&) = delete;
  FrameCount& operator=(const FrameCount&) = delete;

  struct Frames {
    int drawn = 0;
    int cycles = 0;
  };

  // Makes `change` once the clock is still, as input between frames, and counts what follows
  // until the clock is still again. `on_first_frame`, when given, runs as the first frame that
  // renders after the change ends: it sees what that frame showed.
  Frames count(const std::function<void()>& change,
               std::function<void()> on_first_frame = nullptr) {
    wait_until_still();
    const Frames before{drawn_, cycles_};
    on_first_frame_ = std::move(on_first_frame);
    struct Input {
      const std::function<void()>* change;
      bool ran = false;
    } input{&change};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          auto* in = static_cast<Input*>(data);
          (*in->change)();
          in->ran = true;
          return G_SOURCE_REMOVE;
        },
        &input, nullptr);
    EXPECT_TRUE(qor_testing::pump_until([&] { return input.ran && cycles_ > before.cycles; },
                                        std::chrono::seconds(10)))
        << "no frame after the change";
    wait_until_still();
    on_first_frame_ = nullptr;
    return {drawn_ - before.drawn, cycles_ - before.cycles};
  }

  // Runs the main context until a timer below every other source's priority fires with no
  // cycle of the clock in between: whatever the last frame asked for (a frame of its own, an
  // idle task) runs before it, however slow the machine.
  void wait_until_still() {
    for (;;) {
      bool fired = false;
      const guint timer = g_timeout_add_full(
          G_PRIORITY_LOW, 50,
          +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
          },
          &fired, nullptr);
      const int cycles = cycles_;
      while (!fired && cycles_ == cycles) g_main_context_iteration(nullptr, TRUE);
      if (fired) return;
      g_source_remove(timer);
    }
  }

 private:
  void cycle_ended() {
    ++cycles_;
    if (!std::exchange(rendering_, false)) return;
    ++drawn_;
    if (std::function<void()> first = std::exchange(on_first_frame_, nullptr)) first();
  }

  GtkWidget* window_;
  GdkSurface* surface_;
  GdkFrameClock* clock_ = nullptr;
  gulong after_paint_ = 0;
  gulong render_hook_ = 0;
  int cycles_ = 0;
  int drawn_ = 0;
  bool rendering_ = false;
  std::function<void()> on_first_frame_;
};

}  // namespace qorapp::test_support
