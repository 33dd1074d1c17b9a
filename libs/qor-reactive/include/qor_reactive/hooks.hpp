#pragma once
// Hooks of the application host, per thread. Installing replaces and releases the previous
// closure.

#include "qor/any_box.hpp"
#include "qor/function.hpp"

namespace qor_reactive {

// The host's task spawner: takes a boxed task, answers a boxed task handle. Never called here.
using TaskHook = qor::SharedFn<qor::AnyBox(qor::AnyBox)>;

// Called, with the runtime free, by the first write of a quiet period: the host schedules a
// drain. A drain requested before a hook existed is requested from the new hook at once.
void install_drain_request_hook(qor::SharedFn<void()> hook);
void install_task_hook(TaskHook hook);
TaskHook task_hook();

}  // namespace qor_reactive
