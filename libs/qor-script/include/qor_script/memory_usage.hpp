#pragma once
// The "memory_usage" answer: the process's resident set, with an optional limit.

#include <cstdint>
#include <optional>

#include "qor_script_protocol/response.hpp"

namespace qor_script {

// Main thread. Logs one INFO line on "qor_script::memory".
qor_script_protocol::Response measure_memory_usage(std::optional<std::uint64_t> limit_bytes);

}  // namespace qor_script
