// memory_usage asks the memory probe; memory_watch needs a connection to write samples to, which
// only the server has.
#include <optional>

#include "executor/arms.hpp"

namespace qor_script::arms {

Response memory_usage(AutomationHost& host, const step::MemoryUsage& usage) {
  std::optional<std::uint64_t> limit;
  if (usage.fail_if_above) limit = usage.fail_if_above->bytes;
  return host.measure_memory_usage(limit);
}

Response memory_watch() {
  return failure_reply("memory_watch requires a transport connection", false);
}

}  // namespace qor_script::arms
