// One-shot main-loop tasks, with their thread and panic rules; frame tasks and ticks go to the
// window's frame coordinator.
#include "input/deferred_tasks.hpp"

#include <thread>
#include <utility>

#include "qor/panic.hpp"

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

using ValueApply = qor::SharedFn<void(double)>;

void apply_value(double value, gpointer data) noexcept {
  qor::ffi_guard([&] { (**static_cast<ValueApply*>(data))(value); });
}

void drop_value_apply(gpointer data) noexcept {
  qor::ffi_guard([&] { delete static_cast<ValueApply*>(data); });
}

}  // namespace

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

AdwAnimationTarget* guarded_animation_target(qor::SharedFn<void(double value)> apply) {
  return adw_callback_animation_target_new(&apply_value, new ValueApply(std::move(apply)),
                                           &drop_value_apply);
}

}  // namespace qor_toolkit_gtk
