#pragma once

// The backend's own deferred work on the GLib main loop: one-shot tasks (idle, urgent idle,
// timeout); per-frame work is a named step of the window's frame coordinator
// (frames/frame_coordinator.hpp). Each body runs under the panic guard, so a
// panicking task is logged, removed and never brought back. Tasks are never cancelled: a body
// that may outlive its target holds a weak reference or re-checks a pending record.
// Main thread only.

#include <adwaita.h>
#include <gtk/gtk.h>

#include <cstdint>

#include "qor/function.hpp"

namespace qor_toolkit_gtk {

using OneShotTask = qor::UniqueFunction<void()>;

// Runs the task once at idle priority 200 (after redraws and layout).
void post_idle_task(OneShotTask task);
// Runs the task once at priority 0, ahead of default-idle work.
void post_urgent_task(OneShotTask task);
// Runs the task once after `delay_ms` milliseconds, at priority 0.
void post_timeout_task(std::uint32_t delay_ms, OneShotTask task);

// One frame of a tick: answers true to run again on the next frame, false to stop.
using TickStep = qor::UniqueFunction<bool(GdkFrameClock* clock)>;

// An animation target whose value callback runs under the panic guard: a panicking callback is
// logged and the animation goes on with the next value. The caller owns the new target.
AdwAnimationTarget* guarded_animation_target(qor::SharedFn<void(double value)> apply);

}  // namespace qor_toolkit_gtk
