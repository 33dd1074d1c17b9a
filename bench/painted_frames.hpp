#pragma once
// Timing a change on real GTK up to the end of the frame that paints it: the painted frames of
// one window are counted through its frame clock, and a change is made at the start of a frame,
// where GTK hands input to the widgets. Shared by the benchmarks that time Qor Loom's window.

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace qor_bench {

using Clock = std::chrono::steady_clock;

// Times in seconds from a change to the end of its painted frame, and to its end including the
// work it left for after the frame (a save), whichever comes later. `shown`: to the end of the
// last frame that drew something before the frame clock went still (a change drawn in two
// frames shows whole only in the second); `still`: to the end of the clock's last cycle, drawn or
// not; both only from change_as_input, where `settled` is the clock's last cycle plus what the
// settling still took after the quiet wait.
struct FrameTiming {
  double painted = 0;
  double settled = 0;
  double shown = 0;
  double still = 0;
  int drawn_frames = 0;  // frames that drew something, the change's own included
  int cycles = 0;        // frame clock cycles, drawn or not
};

// How long the frame clock must run no cycle to count as still: three frames at 60 Hz.
inline constexpr std::chrono::milliseconds kClockStill{50};

// A new 400 x 600 window showing `child`, presented and laid out (the child at least 100 px
// tall), so it has its frame clock.
inline GtkWidget* present_in_window(GtkWidget* child) {
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 600);
  gtk_window_set_child(GTK_WINDOW(window), child);
  gtk_window_present(GTK_WINDOW(window));
  while (gtk_widget_get_height(child) < 100) g_main_context_iteration(nullptr, TRUE);
  return window;
}

class PaintedFrames {
 public:
  // `window`: a toplevel already presented, so it has its frame clock; `tag` names it in the
  // frame log.
  explicit PaintedFrames(GtkWidget* window, const char* tag = "") : window_(window) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                       auto* paints = static_cast<Paints*>(data);
                       ++paints->count;
                       paints->last = Clock::now();
                       if (std::exchange(paints->rendering, false)) {
                         ++paints->drawn;
                         paints->last_drawn = paints->last;
                       }
                     }),
                     paints_.get());
    // The surface renders only in a cycle that has something to draw. GTK's own handler stops
    // the emission, so it is heard through a hook.
    paints_->surface = gtk_native_get_surface(GTK_NATIVE(window_));
    render_hook_ = g_signal_add_emission_hook(
        g_signal_lookup("render", GDK_TYPE_SURFACE), 0,
        +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer data) -> gboolean {
          auto* paints = static_cast<Paints*>(data);
          if (count < 1 || g_value_get_object(&values[0]) != paints->surface) return TRUE;
          paints->rendering = true;
          if (frame_log()) std::fprintf(stderr, " [render]");
          return TRUE;
        },
        paints_.get(), nullptr);
    paints_->window = window_;
    paints_->tag = tag;
    if (frame_log()) {
      for (PhaseLog& log : paints_->phases) {
        log.paints = paints_.get();
        g_signal_connect(clock, log.phase, G_CALLBACK(&log_phase), &log);
      }
    }
  }
  ~PaintedFrames() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
    if (clock != nullptr) {
      g_signal_handlers_disconnect_by_data(clock, paints_.get());
      g_signal_handlers_disconnect_matched(clock, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                           reinterpret_cast<gpointer>(&log_phase), nullptr);
    }
    g_signal_remove_emission_hook(g_signal_lookup("render", GDK_TYPE_SURFACE), render_hook_);
  }
  PaintedFrames(const PaintedFrames&) = delete;
  PaintedFrames& operator=(const PaintedFrames&) = delete;

  GtkWidget* window() const { return window_; }

  // Runs the main context until a frame after now was painted, then until it is idle. A frame
  // is asked for, so a change that draws nothing new still ends at a painted frame.
  void next_frame() const {
    const std::uint64_t before = paints_->count;
    gtk_widget_queue_draw(window_);
    while (paints_->count == before) g_main_context_iteration(nullptr, TRUE);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Makes `change` at the start of the next frame and answers the time from the change to the
  // end of that frame's paint, and to the end of `settle` (which waits for what the change left
  // to do off the frame, such as a save) when that ends later. This times the road of a change
  // made while the frame's ticks run, without the wait for the frame clock's next tick.
  FrameTiming change_in_next_frame(const std::function<void()>& change,
                                   const std::function<void()>& settle) const {
    struct Tick {
      const std::function<void()>* change;
      const Paints* paints;
      Clock::time_point start;
      std::uint64_t painted_before = 0;
      bool ran = false;
    } tick{&change, paints_.get()};
    gtk_widget_add_tick_callback(
        window_,
        +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
          auto* t = static_cast<Tick*>(data);
          t->painted_before = t->paints->count;
          t->start = Clock::now();
          (*t->change)();
          t->ran = true;
          return G_SOURCE_REMOVE;
        },
        &tick, nullptr);
    gtk_widget_queue_draw(window_);
    while (!tick.ran || paints_->count == tick.painted_before) {
      g_main_context_iteration(nullptr, TRUE);
    }
    const Clock::time_point painted = paints_->last;
    settle();
    const Clock::time_point end = std::max(painted, Clock::now());
    return {std::chrono::duration<double>(painted - tick.start).count(),
            std::chrono::duration<double>(end - tick.start).count()};
  }

  // Makes `change` as input reaches the window: once the frame clock is still, from a source of
  // the priority GDK delivers events at, between frames; what the change posts at that priority
  // runs before the frame that follows. Answers every time of FrameTiming: the frame clock is
  // followed until it goes still again, then `settle` is waited for.
  FrameTiming change_as_input(const std::function<void()>& change,
                              const std::function<void()>& settle) const {
    wait_until_still();
    struct Input {
      const std::function<void()>* change;
      const PaintedFrames* frames;
      Clock::time_point start;
      std::uint64_t painted_before = 0;
      std::uint64_t drawn_before = 0;
      bool ran = false;
    } input{&change, this};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          auto* in = static_cast<Input*>(data);
          in->painted_before = in->frames->paints_->count;
          in->drawn_before = in->frames->paints_->drawn;
          in->start = Clock::now();
          Paints& paints = *in->frames->paints_;
          if (frame_log()) log_phase(nullptr, &paints.change_log);
          (*in->change)();
          if (frame_log()) log_phase(nullptr, &paints.changed_log);
          // A change that draws nothing new still ends at a painted frame.
          gtk_widget_queue_draw(in->frames->window_);
          in->ran = true;
          return G_SOURCE_REMOVE;
        },
        &input, nullptr);
    while (!input.ran || paints_->count == input.painted_before) {
      g_main_context_iteration(nullptr, TRUE);
    }
    const Clock::time_point painted = paints_->last;
    const auto since_start = [&](Clock::time_point at) {
      return std::chrono::duration<double>(at - input.start).count();
    };
    FrameTiming timing;
    timing.painted = since_start(painted);
    wait_until_still();
    timing.shown = since_start(std::max(paints_->last_drawn, painted));
    timing.still = since_start(paints_->last);
    timing.drawn_frames = static_cast<int>(paints_->drawn - input.drawn_before);
    timing.cycles = static_cast<int>(paints_->count - input.painted_before);
    // What the settling still takes once the clock is still comes after its last cycle; a
    // settling done within the quiet wait counts as done by then.
    const Clock::time_point settling = Clock::now();
    settle();
    timing.settled = timing.still + std::chrono::duration<double>(Clock::now() - settling).count();
    return timing;
  }

  // Runs the main context until the frame clock has run no cycle for kClockStill.
  void wait_until_still() const {
    for (;;) {
      const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(
          paints_->last + kClockStill - Clock::now());
      if (quiet.count() <= 0) return;
      bool waited = false;
      // Below every other source's priority: work that ran long (a task at idle priority) and
      // the frame it asks for go first.
      const guint timer = g_timeout_add_full(
          G_PRIORITY_LOW, static_cast<guint>(quiet.count()) + 1,
          +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
          },
          &waited, nullptr);
      const std::uint64_t cycles = paints_->count;
      while (!waited && paints_->count == cycles) g_main_context_iteration(nullptr, TRUE);
      if (!waited) g_source_remove(timer);
    }
  }

 private:
  // QOR_BENCH_FRAME_LOG=1 prints each cycle's phases (with the monotonic clock's time in
  // microseconds, the clock `perf record -k CLOCK_MONOTONIC` stamps its samples with, so samples
  // can be told apart by step and phase), whether it rendered, where a change was made, and which
  // widget holds the focus after the cycle.
  static bool frame_log() {
    static const bool on = g_getenv("QOR_BENCH_FRAME_LOG") != nullptr;
    return on;
  }

  struct Paints;
  struct PhaseLog {
    const char* phase;
    Paints* paints = nullptr;
  };

  // Each line is one cycle of one window, tagged; it ends with the widget holding the focus.
  static void log_phase(GdkFrameClock*, gpointer data) {
    const auto* log = static_cast<const PhaseLog*>(data);
    const std::string_view phase = log->phase;
    const auto now =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
    if (phase == "before-paint" || phase == "change") std::fprintf(stderr, "%s:", log->paints->tag);
    std::fprintf(stderr, "  %s@%lld", phase.data(),
                 static_cast<long long>(now.count()));
    if (phase == "after-paint") {
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(log->paints->window));
      std::fprintf(stderr, "  focus=%s\n", focus != nullptr ? G_OBJECT_TYPE_NAME(focus) : "none");
    }
  }

  struct Paints {
    std::uint64_t count = 0;  // cycles
    Clock::time_point last;
    std::uint64_t drawn = 0;  // cycles that rendered
    Clock::time_point last_drawn;
    bool rendering = false;
    GdkSurface* surface = nullptr;
    GtkWidget* window = nullptr;
    const char* tag = "";
    std::array<PhaseLog, 5> phases{
        {{"before-paint"}, {"update"}, {"layout"}, {"paint"}, {"after-paint"}}};
    PhaseLog change_log{"change", this};
    PhaseLog changed_log{"changed", this};
  };

  GtkWidget* window_;
  gulong render_hook_ = 0;
  std::shared_ptr<Paints> paints_ = std::make_shared<Paints>();
};

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (values.size() % 2 == 1) return *middle;
  return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

inline double mean(const std::vector<double>& values) {
  if (values.empty()) return 0;
  double sum = 0;
  for (const double value : values) sum += value;
  return sum / static_cast<double>(values.size());
}

inline double max_of(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace qor_bench
