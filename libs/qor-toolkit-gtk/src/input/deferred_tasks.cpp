// One-shot main-loop tasks and frame ticks, with their thread and panic rules.
#include "input/deferred_tasks.hpp"

#include <memory>
#include <thread>
#include <utility>

#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

// The task's slot, emptied by the first run, and the thread that posted it.
struct TaskSlot {
  std::thread::id owner = std::this_thread::get_id();
  OneShotTask body;
};

void check_owner(const TaskSlot& slot) {
  if (slot.owner != std::this_thread::get_id()) {
    qor::panic("gtk: a one-shot task ran on another thread than the one that posted it");
  }
}

gboolean run_task(gpointer data) noexcept {
  return qor::ffi_guard(gboolean{G_SOURCE_REMOVE}, [&]() -> gboolean {
    auto* slot = static_cast<TaskSlot*>(data);
    check_owner(*slot);
    if (!slot->body) qor::panic("gtk: a one-shot task ran twice");
    OneShotTask body = std::move(slot->body);
    body();
    return G_SOURCE_REMOVE;
  });
}

void drop_task(gpointer data) noexcept {
  auto* slot = static_cast<TaskSlot*>(data);
  // On a foreign thread the captures (widget references) are left alone: leaked, not destroyed
  // where GTK may not be touched.
  if (slot->owner != std::this_thread::get_id()) {
    qor::ffi_guard([&] { check_owner(*slot); });
    return;
  }
  qor::ffi_guard([&] { delete slot; });
}

TaskSlot* new_slot(OneShotTask task) {
  auto* slot = new TaskSlot;
  slot->body = std::move(task);
  return slot;
}

struct TickSlot {
  TickStep step;
};

gboolean run_tick(GtkWidget*, GdkFrameClock* clock, gpointer data) noexcept {
  return qor::ffi_guard(gboolean{G_SOURCE_REMOVE}, [&]() -> gboolean {
    auto* slot = static_cast<TickSlot*>(data);
    return slot->step(clock) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  });
}

void drop_tick(gpointer data) noexcept {
  qor::ffi_guard([&] { delete static_cast<TickSlot*>(data); });
}

using ValueApply = qor::SharedFn<void(double)>;

void apply_value(double value, gpointer data) noexcept {
  qor::ffi_guard([&] { (**static_cast<ValueApply*>(data))(value); });
}

void drop_value_apply(gpointer data) noexcept {
  qor::ffi_guard([&] { delete static_cast<ValueApply*>(data); });
}

// A task waiting for whichever comes first: its frame's start, update or layout, or the idle.
struct FrameTask {
  OneShotTask body;
  qor_core::GWeak<GObject> clock;
  gulong start_handler = 0;
  gulong update_handler = 0;
  gulong layout_handler = 0;

  void run() {
    if (const qor_core::GRef<GObject> held = clock.lock()) {
      for (gulong* handler : {&start_handler, &update_handler, &layout_handler}) {
        if (*handler != 0) g_signal_handler_disconnect(held.get(), std::exchange(*handler, 0));
      }
    }
    if (OneShotTask taken = std::move(body)) taken();
  }
};

void run_frame_task(GdkFrameClock*, gpointer data) noexcept {
  qor::ffi_guard([&] {
    // Held across the run: the idle may be the last holder once the handler is gone.
    const std::shared_ptr<FrameTask> task = *static_cast<std::shared_ptr<FrameTask>*>(data);
    task->run();
  });
}

void drop_frame_task(gpointer data, GClosure*) noexcept {
  qor::ffi_guard([&] { delete static_cast<std::shared_ptr<FrameTask>*>(data); });
}

}  // namespace

void post_frame_task(GtkWidget* widget, OneShotTask task) {
  auto shared = std::make_shared<FrameTask>();
  shared->body = std::move(task);
  if (GdkFrameClock* clock = widget != nullptr ? gtk_widget_get_frame_clock(widget) : nullptr) {
    shared->clock.set(G_OBJECT(clock));
    // The frame's start comes before its update, where GTK restyles what changed before it: a
    // task posted before it (while input is handled, or between frames) has what it changes
    // restyled, laid out and drawn in that one frame; a row set selected or focused later in the
    // frame would wait for the next frame's restyle. One posted as the frame starts runs in its
    // update, before GTK lays the window out; one posted while its ticks or layout run, in its
    // layout.
    for (auto [phase, handler] : {std::pair{"before-paint", &shared->start_handler},
                                  std::pair{"update", &shared->update_handler},
                                  std::pair{"layout", &shared->layout_handler}}) {
      *handler = g_signal_connect_data(clock, phase, G_CALLBACK(&run_frame_task),
                                       new std::shared_ptr<FrameTask>(shared), &drop_frame_task,
                                       GConnectFlags{});
    }
    // A frame that changes nothing else would skip these phases.
    gdk_frame_clock_request_phase(
        clock, static_cast<GdkFrameClockPhase>(GDK_FRAME_CLOCK_PHASE_BEFORE_PAINT |
                                               GDK_FRAME_CLOCK_PHASE_UPDATE |
                                               GDK_FRAME_CLOCK_PHASE_LAYOUT));
  }
  post_idle_task([shared] { shared->run(); });
}

void post_layout_task(GtkWidget* widget, OneShotTask task) {
  GdkFrameClock* clock = widget != nullptr ? gtk_widget_get_frame_clock(widget) : nullptr;
  if (clock == nullptr) return post_idle_task(std::move(task));
  auto shared = std::make_shared<FrameTask>();
  shared->body = std::move(task);
  shared->clock.set(G_OBJECT(clock));
  // GTK lays the window out from a layout handler connected before this one. Posted during a
  // layout, the task runs in the layout GTK runs again for it in the same frame.
  shared->layout_handler =
      g_signal_connect_data(clock, "layout", G_CALLBACK(&run_frame_task),
                            new std::shared_ptr<FrameTask>(shared), &drop_frame_task,
                            GConnectFlags{});
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
}

void post_idle_task(OneShotTask task) {
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &run_task, new_slot(std::move(task)), &drop_task);
}

void post_urgent_task(OneShotTask task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_task, new_slot(std::move(task)), &drop_task);
}

void post_timeout_task(std::uint32_t delay_ms, OneShotTask task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, &run_task, new_slot(std::move(task)),
                     &drop_task);
}

guint add_tick_step(GtkWidget* widget, TickStep step) {
  return gtk_widget_add_tick_callback(widget, &run_tick, new TickSlot{std::move(step)}, &drop_tick);
}

AdwAnimationTarget* guarded_animation_target(qor::SharedFn<void(double value)> apply) {
  return adw_callback_animation_target_new(&apply_value, new ValueApply(std::move(apply)),
                                           &drop_value_apply);
}

}  // namespace qor_toolkit_gtk
