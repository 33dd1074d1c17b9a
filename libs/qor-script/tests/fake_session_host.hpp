#pragma once
// A session host for tests: answers every step with a success whose data is the step's op, and
// keeps a memory watch that writes one sample when it starts and one when it stops.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qor_script_protocol/response.hpp"
#include "server/script_session.hpp"

namespace qor_script::test_support {

// What every host made from one factory did, in order: "step wait_idle", "watch 100", "stop".
struct HostJournal {
  std::vector<std::string> entries() const {
    const std::lock_guard lock(mutex);
    return list;
  }
  void add(std::string entry) {
    const std::lock_guard lock(mutex);
    list.push_back(std::move(entry));
  }
  mutable std::mutex mutex;
  std::vector<std::string> list;
};

inline std::string sample_line() {
  qor_script_protocol::Response sample;
  sample.ok = true;
  sample.memory_sample = qor_script_protocol::MemorySample{1024, "resident_set"};
  std::string line;
  qor_script_protocol::write_response_json(sample, line);
  return line + "\n";
}

class FakeSessionHost : public SessionHost {
 public:
  using Writer = std::function<bool(std::string_view)>;
  FakeSessionHost(std::shared_ptr<HostJournal> journal, Writer writer)
      : journal_(std::move(journal)), writer_(std::move(writer)) {}

  bool run_step(qor_script_protocol::Step step, const ReplyDelivery& deliver) override {
    const std::string op(qor_script_protocol::kStepOps[step.index()]);
    journal_->add("step " + op);
    qor_script_protocol::Response reply;
    reply.ok = true;
    reply.data = op;
    return deliver(reply);
  }
  // With `refuse_watch` set, the sampler "cannot start": the first sample still goes out.
  qor_script_protocol::Response start_memory_watch(std::uint32_t interval_ms) override {
    journal_->add("watch " + std::to_string(interval_ms));
    writer_(sample_line());
    qor_script_protocol::Response reply;
    if (refuse_watch) {
      reply.error = "memory_watch could not start its sampler: no threads left";
      return reply;
    }
    watching_ = true;
    reply.ok = true;
    return reply;
  }
  void stop_memory_watch() noexcept override {
    if (!watching_) return;
    writer_(sample_line());
    journal_->add("stop");
    watching_ = false;
  }
  bool write_line(std::string_view line) override { return writer_(line); }
  // Kept in `pauses`; slept only with `real_pauses`.
  void pause(std::chrono::milliseconds delay) override {
    pauses.push_back(delay);
    if (real_pauses) std::this_thread::sleep_for(delay);
  }

  bool refuse_watch = false;
  bool real_pauses = false;
  std::vector<std::chrono::milliseconds> pauses;

 private:
  std::shared_ptr<HostJournal> journal_;
  Writer writer_;
  bool watching_ = false;
};

}  // namespace qor_script::test_support
