// The server thread's side of the bridge: one job per attempt on the main loop, a bounded wait
// for its reply, and retries of retryable failures until the step's budget is spent. The main
// thread writes a final reply itself.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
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

// Who writes the final reply of one attempt. The main thread claims it for a final reply it made;
// the server thread gives the attempt up when its wait runs out. The first to move wins, so a
// reply is never written twice nor by a thread that no longer owns it.
enum class Handover : std::uint8_t { Open, Claimed, GivenUp };

// What an attempt comes back with: a reply for the server thread to judge, or word that the main
// thread has delivered the final reply itself and whether it was written.
struct AttemptResult {
  Response reply;
  std::optional<bool> delivered;
};

// What one attempt hands to the main loop. The loop runs it once, then drops it, which closes
// the result channel when nothing was sent (a job given up, or a step that panicked).
struct MainThreadJob {
  Step step;
  std::uint32_t job_id = 0;
  Clock::time_point deadline;
  const ReplyDelivery* deliver = nullptr;  // alive while the handover is open or claimed
  qor::OneShotSender<AttemptResult> result;
  std::shared_ptr<std::atomic<Handover>> handover;
};

bool is_final(const Response& reply, Clock::time_point deadline) {
  return reply.ok || !reply.retryable || Clock::now() > deadline;
}

void main_thread_job(MainThreadJob& job) {
  if (job.handover->load(std::memory_order_acquire) == Handover::GivenUp) return;
  AutomationHost& host = automation_host();
  Response reply =
      host.tree_installed() ? run_step_now(host, job.step, job.job_id) : still_starting_reply();
  if (!is_final(reply, job.deadline)) {
    job.result.send(AttemptResult{std::move(reply), std::nullopt});
    return;
  }
  Handover open = Handover::Open;
  // A reply nobody waits for any more is dropped quietly.
  if (!job.handover->compare_exchange_strong(open, Handover::Claimed, std::memory_order_acq_rel)) {
    return;
  }
  // Written from here, the client reads it while the server thread is still waking up.
  const bool written = (*job.deliver)(reply);
  job.result.send(AttemptResult{{}, written});
}

AttemptResult attempt(const Step& step, std::uint32_t job_id, Clock::time_point deadline,
                      double wait_secs, const ReplyDelivery& deliver) {
  auto [sender, receiver] = qor::one_shot<AttemptResult>();
  auto handover = std::make_shared<std::atomic<Handover>>(Handover::Open);
  MainThreadJob job{step, job_id, deadline, &deliver, std::move(sender), handover};
  // Before the backend installed the main poster nothing can run the step yet.
  const bool posted =
      qor_reactive::try_post_main_task([job = std::move(job)]() mutable { main_thread_job(job); });
  if (!posted) return {still_starting_reply(), std::nullopt};
  const auto wait =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait_secs));
  qor::Expected<AttemptResult, qor::RecvError> received = receiver.recv_for(wait);
  if (received) return std::move(received).value();
  Handover open = Handover::Open;
  if (handover->compare_exchange_strong(open, Handover::GivenUp, std::memory_order_acq_rel)) {
    return {main_thread_stalled_reply(wait_secs), std::nullopt};
  }
  // The main thread is writing its reply: the connection is busy until it is done.
  received = receiver.recv();
  if (received) return std::move(received).value();
  // Its delivery failed part way; the connection cannot be trusted with another line.
  return {{}, false};
}

}  // namespace

bool run_on_main_thread(Step step, const HangUpProbe& hung_up, const ReplyDelivery& deliver) {
  const std::uint32_t job_id = next_job_id();
  const double budget = step_budget_secs(step);
  const Clock::time_point deadline = qor::saturating_deadline(Clock::now(), budget);
  const double wait = main_thread_wait_secs(budget, main_thread_timeout_secs_from_env());
  for (;;) {
    AttemptResult result = attempt(step, job_id, deadline, wait, deliver);
    if (result.delivered) return *result.delivered;
    const Response& reply = result.reply;
    if (is_final(reply, deadline)) return deliver(reply);
    std::this_thread::sleep_for(retry_pause(reply));
    if (hung_up && hung_up()) {
      qor::log(qor::Level::Debug, "qor_script",
               "qor-script: the client hung up; its step is given up ({})",
               reply.error.value_or(""));
      return deliver(reply);
    }
  }
}

std::uint32_t next_job_id() noexcept {
  static std::atomic<std::uint32_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace qor_script
