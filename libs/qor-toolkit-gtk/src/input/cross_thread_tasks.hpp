#pragma once

// Work handed to the main loop from other threads (decode workers, the D-Bus reader). The task
// crosses under a std::mutex rather than inside the GLib source's data: GLib's own locks are
// invisible to the thread checkers, so a record built on one thread and read through an idle
// source on the other reads to them as a race. Each task runs once on the main loop at priority
// 0, in the order handed over, under the panic guard.

#include "qor/function.hpp"

namespace qor_toolkit_gtk {

using CrossThreadTask = qor::UniqueFunction<void()>;

// Any thread. A task still waiting when the main loop's context goes away is never run.
void post_from_any_thread(CrossThreadTask task);

}  // namespace qor_toolkit_gtk
