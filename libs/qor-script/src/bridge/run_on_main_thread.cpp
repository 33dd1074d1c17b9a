// The server thread's side of the bridge: one job per attempt on the main loop, a bounded wait
// for its reply, and retries of retryable failures until the step's budget is spent.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "bridge/bridge.hpp"
#include "bridge/bridge_timing.hpp"
#include "executor/executor.hpp"
#include "qor/log.hpp"
#include "qor/num.hpp"
#include "qor/one_shot.hpp"
#include "qor_reactive/posting.hpp"

namespace qor_script {
namespace {

using Clock = std::chrono::steady_clock;

// What one attempt hands to the main loop. The loop runs it once, then drops it, which closes
// the reply channel when nothing was sent (a cancelled job, or a step that panicked).
struct MainThreadJob {
  Step step;
  std::uint32_t job_id = 0;
  qor::OneShotSender<Response> reply;
  std::shared_ptr<const std::atomic<bool>> cancelled;
};

void main_thread_job(MainThreadJob& job) {
  if (job.cancelled->load(std::memory_order_acquire)) return;
  AutomationHost& host = automation_host();
  // A reply nobody waits for any more is dropped quietly.
  if (!host.tree_installed()) {
    job.reply.send(still_starting_reply());
    return;
  }
  job.reply.send(run_step_now(host, job.step, job.job_id));
}

Response attempt(const Step& step, std::uint32_t job_id, double wait_secs) {
  auto [sender, receiver] = qor::one_shot<Response>();
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  MainThreadJob job{step, job_id, std::move(sender), cancelled};
  // Before the backend installed the main poster nothing can run the step yet.
  const bool posted =
      qor_reactive::try_post_main_task([job = std::move(job)]() mutable { main_thread_job(job); });
  if (!posted) return still_starting_reply();
  const auto wait =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait_secs));
  qor::Expected<Response, qor::RecvError> received = receiver.recv_for(wait);
  if (received) return std::move(received).value();
  cancelled->store(true, std::memory_order_release);
  return main_thread_stalled_reply(wait_secs);
}

}  // namespace

Response run_on_main_thread(Step step, const HangUpProbe& hung_up) {
  const std::uint32_t job_id = next_job_id();
  const double budget = step_budget_secs(step);
  const Clock::time_point deadline = qor::saturating_deadline(Clock::now(), budget);
  const double wait = main_thread_wait_secs(budget, main_thread_timeout_secs_from_env());
  for (;;) {
    Response reply = attempt(step, job_id, wait);
    if (reply.ok || !reply.retryable || Clock::now() > deadline) return reply;
    std::this_thread::sleep_for(retry_pause(reply));
    if (hung_up && hung_up()) {
      qor::log(qor::Level::Debug, "qor_script",
               "qor-script: the client hung up; its step is given up ({})",
               reply.error.value_or(""));
      return reply;
    }
  }
}

std::uint32_t next_job_id() noexcept {
  static std::atomic<std::uint32_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace qor_script
