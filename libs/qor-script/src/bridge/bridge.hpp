#pragma once
// Carries one step from the server thread to the GTK main thread and its reply back.

#include <cstdint>
#include <functional>

#include "bridge/reply_delivery.hpp"
#include "qor_script/automation_host.hpp"
#include "qor_script_protocol/response.hpp"
#include "qor_script_protocol/step.hpp"

namespace qor_script {

// Whether the client that asked for a step has gone; asked on the server thread.
using HangUpProbe = std::function<bool()>;

// Server thread: runs `step` on the main thread, retrying retryable failures until the step's
// budget is spent; a silent main thread gives the stall reply. Blocks until the final reply has
// gone to `deliver`, exactly once, and answers what `deliver` answered. The main thread delivers a
// final reply it made itself, so the client has it without waiting for this thread to wake; the
// replies the bridge makes (stall, hang-up, still starting) are delivered on this thread.
// When `hung_up` says the client has gone, no further attempt is made: the last failure is the
// reply, and nobody holds the server for the rest of a long budget.
bool run_on_main_thread(qor_script_protocol::Step step, const HangUpProbe& hung_up,
                        const ReplyDelivery& deliver);

// Main thread, with a tree installed: runs the step once and adds the id evidence and
// fast_animations to its reply.
qor_script_protocol::Response run_step_now(const qor_script_protocol::Step& step,
                                           std::uint32_t job_id);

// The same against `host`.
qor_script_protocol::Response run_step_now(AutomationHost& host,
                                           const qor_script_protocol::Step& step,
                                           std::uint32_t job_id);

// The next number of the process-wide request counter (the first is 1; it wraps).
std::uint32_t next_job_id() noexcept;

}  // namespace qor_script
