#pragma once

// The backend's own deferred work on the GLib main loop: one-shot tasks (idle, urgent idle,
// timeout) and per-frame tick steps on a widget. Each body runs under the panic guard, so a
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

// Runs the task once: as the widget's next frame (asked for) begins, before GTK restyles and lays
// it out; in its update or layout phase when posted while the frame already runs; so that frame
// already shows what it changes. At idle priority 200 when the idle comes first or the widget has
// no frame clock.
void post_frame_task(GtkWidget* widget, OneShotTask task);

// Runs the task once in the layout phase of the widget's next frame (asked for), or of the frame
// that runs now when posted before its layout ends, after GTK has laid the window out: what it
// reads of the layout counts the changes made before it in that frame. At idle priority 200 only
// when the widget has no frame clock.
void post_layout_task(GtkWidget* widget, OneShotTask task);

// One frame of a tick: answers true to run again on the next frame, false to stop.
using TickStep = qor::UniqueFunction<bool(GdkFrameClock* clock)>;

// Runs `step` on every frame of the widget's frame clock until it answers false, panics, or
// the widget is destroyed. Answers the tick id.
guint add_tick_step(GtkWidget* widget, TickStep step);

// An animation target whose value callback runs under the panic guard: a panicking callback is
// logged and the animation goes on with the next value. The caller owns the new target.
AdwAnimationTarget* guarded_animation_target(qor::SharedFn<void(double value)> apply);

}  // namespace qor_toolkit_gtk
