// Placeholder until the main-thread bridge lands; replaced as a whole by it.
#include <atomic>

#include "qor_script/bridge.hpp"

namespace qor_script {

namespace {
qor_script_protocol::Response not_yet() {
  qor_script_protocol::Response reply;
  reply.error = "not supported yet";
  return reply;
}
}  // namespace

qor_script_protocol::Response run_on_main_thread(qor_script_protocol::Step) { return not_yet(); }

qor_script_protocol::Response run_step_now(const qor_script_protocol::Step&, std::uint32_t) {
  return not_yet();
}

std::uint32_t next_job_id() noexcept {
  static std::atomic<std::uint32_t> counter{0};
  return counter.fetch_add(1) + 1;
}

}  // namespace qor_script
