/*
 * Turns an optional count into one that the gesture loops can run and divide by, between 1 and the
 * limit.
 */
#include "executor/gesture_counts.hpp"

#include <fmt/format.h>

namespace qor_script {

StepResult<std::uint32_t> gesture_count(std::string_view op, std::string_view id,
                                        std::string_view member, std::optional<std::uint32_t> count,
                                        std::uint32_t absent) {
  const std::uint32_t n = count.value_or(absent);
  // The limit itself is allowed: 10000 passes and 10001 fails.
  if (n > kMaxGestureCount) {
    return StepResult<std::uint32_t>::failure(failure_reply(
        fmt::format("{} {}: {} {} is above {}", op, quote_text(id), member, n, kMaxGestureCount),
        false));
  }
  return n == 0 ? 1 : n;
}

}  // namespace qor_script
