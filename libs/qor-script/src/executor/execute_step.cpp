// The executor's dispatch: one arm per operation. Operations whose arms have not been built
// answer a final failure naming the operation.
#include <fmt/format.h>

#include <type_traits>
#include <variant>

#include "executor/arms.hpp"

namespace qor_script {

Response execute_step(AutomationHost& host, const Step& step, std::uint32_t job_id) {
  namespace s = qor_script_protocol::step;
  return std::visit(
      [&](const auto& op) -> Response {
        using Op = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<Op, s::IdCatalog>) {
          return arms::id_catalog(host);
        } else if constexpr (std::is_same_v<Op, s::IdMounted>) {
          return arms::id_mounted(host);
        } else if constexpr (std::is_same_v<Op, s::WaitFor>) {
          return arms::wait_for(host, op);
        } else if constexpr (std::is_same_v<Op, s::WaitIdle>) {
          return arms::wait_idle(host);
        } else if constexpr (std::is_same_v<Op, s::MemoryUsage>) {
          return arms::memory_usage(host, op);
        } else if constexpr (std::is_same_v<Op, s::MemoryWatch>) {
          return arms::memory_watch();
        } else if constexpr (std::is_same_v<Op, s::Pause> || std::is_same_v<Op, s::ExpectExit>) {
          return plain_success();  // acknowledged only; the driver does the waiting
        } else if constexpr (std::is_same_v<Op, s::Focus>) {
          return arms::focus(host, op);
        } else if constexpr (std::is_same_v<Op, s::AssertFocused>) {
          return arms::assert_focused(host, op);
        } else {
          return failure_reply(
              fmt::format("{} is not supported yet", qor_script_protocol::step_op_name(step)),
              false);
        }
      },
      step);
}

Response execute_step(const Step& step, std::uint32_t job_id) {
  return execute_step(automation_host(), step, job_id);
}

}  // namespace qor_script
