#pragma once
// The repeat and step counts of gestures: absent gives the default, 0 counts as 1, and a count
// above the limit is refused before any event, since each one costs main-thread time.

#include <cstdint>
#include <optional>
#include <string_view>

#include "executor/executor.hpp"

namespace qor_script {

inline constexpr std::uint32_t kMaxGestureCount = 10000;

// Fails with "{op} {id}: {member} {count} is above 10000", not retryable.
StepResult<std::uint32_t> gesture_count(std::string_view op, std::string_view id,
                                        std::string_view member, std::optional<std::uint32_t> count,
                                        std::uint32_t absent);

}  // namespace qor_script
