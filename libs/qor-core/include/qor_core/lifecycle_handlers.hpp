#pragma once
// Lifecycle phases: handlers the application registers, the single dispatch of every phase, the
// warning about phases this backend never delivers, and the at-exit hook. Main thread.

#include <optional>
#include <string>
#include <string_view>

#include "qor/function.hpp"
#include "qor_core/lifecycle.hpp"

namespace qor_core {

// "WillLaunch", "DidLaunch", … "DidExit".
std::string_view lifecycle_phase_name(LifecyclePhase phase) noexcept;

// Appends `handler` to the phase's handlers; they run in registration order.
void on_lifecycle(LifecyclePhase phase, qor::SharedFn<void()> handler);

// Whether the installed tree delivers the phase; without a tree every phase but
// WillEnterForeground, DidEnterBackground and DidReceiveMemoryWarning.
bool lifecycle_supported(LifecyclePhase phase);

// Emits the phase: WillTerminate first shuts presentations down; DidExit acts once per process,
// shuts presentations down, runs its handlers and logs the exit summary at INFO.
void dispatch_lifecycle(LifecyclePhase phase);

// Runs the phase's handlers inside one batch; a panicking handler is contained and logged, the
// others still run, and the runtime is reset afterwards.
void run_lifecycle_handlers(LifecyclePhase phase);

// Warns once per phase about handlers of phases this backend never delivers.
void warn_undeliverable_lifecycle_handlers();

// Registers the at-exit hook that emits DidExit when the process ends without returning from
// the main loop.
void register_exit_hook();

// Makes the exit line say the program ends with `failure` (a text that says what failed), at
// ERROR, instead of a clean exit; none makes it clean again. Any thread.
void report_exit_failure(std::optional<std::string> failure);
// The failure reported for the exit line, if any.
std::optional<std::string> exit_failure();

// Test support: DidExit may be emitted again.
void reset_did_exit_for_tests() noexcept;

}  // namespace qor_core
