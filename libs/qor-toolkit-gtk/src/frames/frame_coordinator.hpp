#pragma once

// One coordinator per window orders every piece of per-frame work the toolkit does. GDK runs a
// window's frame in phases: its start ("before-paint", before GTK restyles what changed), the
// update (ticks and animations), the layout (GTK lays the window out, then ours run), the paint
// and, once the frame is drawn, "after-paint". Rather than each subject connecting to the frame
// clock or adding a tick callback of its own, in an order only implied by when each was
// connected, every task names its step below: within a phase, steps run in the order they are
// declared, tasks of one step in the order they were posted. Main thread.
//
// The coordinator lives with the window's frame clock (a window's popovers share it) and holds
// one handler per phase, run after GTK's own handlers of that phase (a popover realized later
// included). A task posted while its phase runs waits for a later pass of it: the layout runs
// again in the same frame while it is asked for, the other phases in the next frame. Every task
// runs under the panic guard: a panicking task is logged and dropped, and the rest of its phase
// still runs. Tasks hold no reference to the clock: those still queued when the window's clock
// goes are dropped without running (one posted with `FrameCatchUp::ThisFrame` still runs at its
// idle).

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "input/deferred_tasks.hpp"

namespace qor_toolkit_gtk {

// The phases of a frame, in the order GDK runs them. No step runs in the paint; it is told
// apart so that a task posted while GTK draws counts as posted once its frame has drawn.
enum class FramePhase : std::uint8_t {
  Start = 0,       // "before-paint"
  Update = 1,      // "update"
  Layout = 2,      // "layout", after GTK's own layout of the window
  Paint = 3,       // "paint"
  AfterPaint = 4,  // "after-paint"
};

// Every per-frame task of the toolkit, grouped by the phase it runs in and, within it, in the
// order it runs. A step's phase is `frame_phase_of(step)`.
enum class FrameStep : std::uint8_t {
  // Start: changes made between frames go into the frame that begins, before GTK restyles.
  ListRowChanges = 0,      // a list's queued row changes and reloads
  ListFollowUp = 1,        // work a list does behind its row changes (scrolls, focus, selection)
  LostFocusPlacement = 2,  // a focus whose widget went is placed where the user can go on from
  StyleRefresh = 3,        // a window's styles taken afresh (corrections/)

  // Update: per-frame ticks.
  FrameCallback = 4,     // the element tree's frame callbacks (animations)
  RowScrollRetry = 5,    // a scroll to a row waiting for the list's content
  RowAnchorFollow = 6,   // a row scrolled to kept where its alignment wants it as rows come in
  DropDownOpening = 7,   // a drop-down's list opening on its chosen option
  DropDownRowNames = 8,  // a drop-down's rows named for assistive tools

  // Layout: after GTK laid the window out, reading what it laid out.
  RowRemeasure = 9,        // a list's rows measured again in the fonts and styles GTK just took
  ToolbarBarsLayout = 10,  // the bars above a window's content laid out again for its new size
  WindowNarrowing = 11,    // a width asked for below the window's least width, asked again
  WindowContentSize = 12,  // a window sized again for the chrome around its content
  SidebarFit = 13,         // a split's sidebar hidden or shown for the width it was given
  PaneSizes = 14,          // a split's pages told the sizes of the panes they sit in
  AwaitedRowFocus = 15,    // a row built by the layout takes the focus waiting for it
  RowScroll = 16,          // a list scrolled to a row
  PinnedRow = 17,          // a list's pinned row kept in place
  FocusIntoView = 18,      // a scrolled area brings its focused widget into view

  // After paint: the frame is drawn.
  RowsLeftExpiry = 19,  // a list forgets where a drawn change took rows out
  Capture = 20,         // a capture of the window completes
};

constexpr FramePhase frame_phase_of(FrameStep step) {
  if (step <= FrameStep::StyleRefresh) return FramePhase::Start;
  if (step <= FrameStep::DropDownRowNames) return FramePhase::Update;
  if (step <= FrameStep::FocusIntoView) return FramePhase::Layout;
  return FramePhase::AfterPaint;
}

// When a task posted once its step's phase has begun in the frame under way runs.
enum class FrameCatchUp : std::uint8_t {
  // In that phase's next pass: for the layout, the layout GDK runs again for it in the same
  // frame; for the other phases, the next frame's (a frame is asked for).
  NextFrame = 0,
  // In a later phase of the frame under way (its update or layout), so that this frame already
  // shows what it changes; a task of the layout posted during the layout runs in the layout GDK
  // runs again for it. Once the frame has drawn, in the next frame's phase.
  ThisFrame = 1,
};

// Runs `task` once, as step `step` of the widget's next frame (asked for), or of the frame under
// way when posted before its step's phase began. Without a frame clock (the widget not
// realized), at idle priority 200. With `FrameCatchUp::ThisFrame`, also at idle priority 200
// should the idle come before the frame, as a window whose frames are held back would have it.
void post_frame_step(GtkWidget* widget, FrameStep step, OneShotTask task,
                     FrameCatchUp catch_up = FrameCatchUp::ThisFrame);

// A repeating task of the update phase, as step `step`: runs on every frame of the widget's
// window (asking for frames while it lasts) until it answers false, panics, the widget is
// destroyed or leaves its window, or `remove_frame_tick` is called with the answered id (never 0).
// Added to a widget without a frame clock, it starts once the widget is realized. Panics when
// `step` is not a step of the update phase.
guint add_frame_tick(GtkWidget* widget, FrameStep step, TickStep tick);
// Removing a tick that already stopped, or removing it twice, does nothing.
void remove_frame_tick(guint id);

// The phase the widget's window is running now, if a frame of it is under way.
std::optional<FramePhase> running_frame_phase(GtkWidget* widget);

// Tests: the tasks and ticks of `step` waiting on the widget's window (0 without a frame clock).
std::size_t queued_frame_steps(GtkWidget* widget, FrameStep step);

}  // namespace qor_toolkit_gtk
