#pragma once
// The "memory_usage" answer: the process's resident set, with an optional limit.

#include <cstdint>
#include <optional>

#include "qor/memory_profile.hpp"
#include "qor_script_protocol/response.hpp"

namespace qor_script {

// How the resident set is measured; tests give a fixed reading.
using MemoryReader = qor::MemoryReading (*)();

// Main thread. "Memory usage: 52.43 MB (52428800 bytes) [resident_set]", with
// "; limit … MB (… bytes)" when a limit is given; fails (not retryable) with "…; exceeds limit"
// above the limit and "…; cannot measure current app memory" when the reading fails. The data
// object holds bytes, limit_bytes, message and metric. Logs the message at INFO on
// "qor_script::memory".
qor_script_protocol::Response measure_memory_usage(std::optional<std::uint64_t> limit_bytes,
                                                   MemoryReader read = qor::resident_memory_bytes);

}  // namespace qor_script
