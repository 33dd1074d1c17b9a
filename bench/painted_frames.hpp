#pragma once
// Timing a change on real GTK up to the end of the frame that paints it: the painted frames of
// one window are counted through its frame clock, and a change is made at the start of a frame,
// where GTK hands input to the widgets. Shared by the benchmarks that time Qor Loom's window.

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qor_bench {

using Clock = std::chrono::steady_clock;

// Times in seconds from a change to the end of its painted frame, and to its end including the
// work it left for after the frame (a save), whichever comes later.
struct FrameTiming {
  double painted = 0;
  double settled = 0;
};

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
  // `window`: a toplevel already presented, so it has its frame clock.
  explicit PaintedFrames(GtkWidget* window) : window_(window) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                       auto* paints = static_cast<Paints*>(data);
                       ++paints->count;
                       paints->last = Clock::now();
                     }),
                     paints_.get());
  }
  ~PaintedFrames() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
    if (clock != nullptr) g_signal_handlers_disconnect_by_data(clock, paints_.get());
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
  // to do off the frame, such as a save) when that ends later. An input handler's change is
  // painted in the frame that delivered the input; this times the same road without the wait
  // for the frame clock's next tick.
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

 private:
  struct Paints {
    std::uint64_t count = 0;
    Clock::time_point last;
  };
  GtkWidget* window_;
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
