#pragma once
// Frame callbacks of whole windows: while a window has callbacks, each of its frames runs them in
// one reactive batch, settles the effects and asks for the next frame. Ticks stop while the
// application is in the background and resume in the foreground. Main thread.

#include <optional>

#include "qor_core/node_id.hpp"
#include "qor_core/window_records.hpp"

namespace qor_core {

// Adds a callback to the window's frames and asks for the next frame when none is pending. The
// window's frames come from its root's frame clock unless a scheduler was set.
void add_window_frame_callback(NodeId window, WindowFrameCallback callback);
void set_window_frame_scheduler(NodeId window, WindowFrameScheduler scheduler);

// Asks the window's scheduler for its next frame (nothing in the background).
void arm_frame_tick(NodeId window);
// Entering (true) or leaving (false) the background: every window with callbacks has its pending
// request withdrawn and a new one armed. Nothing when the flag does not change.
void rearm_frame_ticks(bool background);
// Forgets the window's callbacks and withdraws its pending request.
void stop_frame_ticks(NodeId window);

// The frame time of the first frame seen on the thread, and of the latest one.
std::optional<double> first_frame_time();
std::optional<double> last_frame_time();

}  // namespace qor_core
